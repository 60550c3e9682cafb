#include "platform/progman/server.h"

#include "platform/dde/ddewire.h"
#include "platform/progman/macro.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace progman {

namespace {

constexpr int kStallMs = 10000;

QString Arg(const MacroCommand& command, int index)
{
    return index < command.args.size() ? command.args[index] : QString();
}

}  // namespace

ProgmanServer::ProgmanServer(MenuStore& store, int idleMs, QObject* parent)
    : QObject(parent), store_(store), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ProgmanServer::Accept);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(idleMs);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        server_->close();  // no new conversation can start while we leave
        emit idle();
    });
    stallTimer_.setSingleShot(true);
    stallTimer_.setInterval(kStallMs);
    connect(&stallTimer_, &QTimer::timeout, this, [this] {
        Drop();
        Pump();
    });
    Rearm();
}

ProgmanServer::~ProgmanServer()
{
    for (Conversation& c : queue_)
        delete c.socket;
}

bool ProgmanServer::Listen(const QString& path)
{
    QLocalServer::removeServer(path);  // a stale socket left by a server that died
    return server_->listen(path);
}

void ProgmanServer::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(nullptr);
        queue_.push_back({socket, {}});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket, false); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Read(socket, true); });
        Read(socket, socket->state() != QLocalSocket::ConnectedState);
    }
}

void ProgmanServer::Read(QLocalSocket* socket, bool ended)
{
    for (Conversation& c : queue_) {
        if (c.socket != socket)
            continue;
        if (socket->isOpen())
            c.buffer += socket->readAll();
        c.ended = c.ended || ended;
    }
    Pump();
}

void ProgmanServer::Pump()
{
    if (pumping_) {
        pumpAgain_ = true;
        return;
    }
    pumping_ = true;
    do {
        pumpAgain_ = false;
        PumpFront();
    } while (pumpAgain_);
    pumping_ = false;
    Rearm();
}

void ProgmanServer::PumpFront()
{
    while (!queue_.empty()) {
        Conversation& front = queue_.front();
        bool corrupt = false;
        while (auto macro = platform::dde::TakeMacro(front.buffer, corrupt)) {
            const bool done = Execute(*macro);
            if (front.socket->state() == QLocalSocket::ConnectedState) {
                front.socket->putChar(done ? platform::dde::kAckDone : platform::dde::kAckFailed);
                front.socket->flush();
            }
        }
        if (!corrupt && !front.ended)
            break;  // more to come from this one
        Drop();
    }
}

void ProgmanServer::Drop()
{
    if (queue_.empty())
        return;
    QLocalSocket* socket = queue_.front().socket;
    queue_.pop_front();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ProgmanServer::Rearm()
{
    if (queue_.empty()) {
        stallTimer_.stop();
        if (idleTimer_.interval() > 0)
            idleTimer_.start();
    } else {
        idleTimer_.stop();
        stallTimer_.start();
    }
}

bool ProgmanServer::Execute(const QByteArray& utf8)
{
    const auto commands = ParseMacros(QString::fromUtf8(utf8));
    if (!commands)
        return false;
    bool ok = true;
    for (const MacroCommand& command : *commands) {
        const QString name = command.name.toLower();
        bool done = false;
        if (name == u"creategroup")
            done = store_.CreateGroup(Arg(command, 0));
        else if (name == u"showgroup")
            done = store_.ShowGroup(Arg(command, 0));
        else if (name == u"deletegroup")
            done = store_.DeleteGroup(Arg(command, 0));
        else if (name == u"additem")
            done = store_.AddItem(Arg(command, 0), Arg(command, 1), Arg(command, 6));
        ok = ok && done;
    }
    return ok;
}

}  // namespace progman
