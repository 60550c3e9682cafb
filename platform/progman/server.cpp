#include "platform/progman/server.h"

#include "platform/dde/ddewire.h"
#include "platform/progman/macro.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace progman {

namespace {

// A conversation's life, from its start; the client waits longer for its answer.
constexpr int kConversationMs = 10000;
// One frame of the largest size, and the empty frame that withdraws it.
constexpr qsizetype kMaxBuffered = 2 * 4 + platform::dde::kMaxMacroBytes;

// A missing argument reads as empty: CreateGroup then fails for want of a title, while AddItem
// falls back to the command's folder.
QString Arg(const MacroCommand& command, int index)
{
    return index < command.args.size() ? command.args[index] : QString();
}

}  // namespace

ProgmanServer::ProgmanServer(MenuStore& store, int idleMs, QObject* parent)
    : QObject(parent), store_(store)
{
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(idleMs);
    connect(&idleTimer_, &QTimer::timeout, this, &ProgmanServer::Leave);
    deadlineTimer_.setSingleShot(true);
    deadlineTimer_.setTimerType(Qt::PreciseTimer);
    connect(&deadlineTimer_, &QTimer::timeout, this, &ProgmanServer::Pump);
    Rearm();
}

ProgmanServer::~ProgmanServer()
{
    StopListening();
    // The sockets are made without a parent, so those still queued are deleted here.
    for (Conversation& c : queue_)
        delete c.socket;
}

bool ProgmanServer::Listen(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict limit leaves room for the closing zero byte: a sun_path of 108 bytes takes a path
    // of at most 107.
    if (listenFd_ >= 0 || file.isEmpty() ||
        static_cast<size_t>(file.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, file.constData(), static_cast<size_t>(file.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The caller holds the name's lock: what is there is a socket left by a server that died.
    ::unlink(file.constData());
    // The mode is set between bind and listen, so no client can connect before it applies. The
    // device and inode taken last let StopListening recognise this socket.
    struct stat st {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(file.constData(), 0700) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::lstat(file.constData(), &st) != 0) {
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    path_ = file;
    socketId_ = {st.st_dev, st.st_ino};
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ProgmanServer::Accept);
    return true;
}

void ProgmanServer::Accept()
{
    if (listenFd_ < 0)
        return;
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;  // EAGAIN: none waiting any more
        }
        auto* socket = new QLocalSocket;
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        socket->setReadBufferSize(kMaxBuffered);
        queue_.push_back({socket, QDeadlineTimer(kConversationMs), {}});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket, false); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Read(socket, true); });
        Read(socket, socket->state() != QLocalSocket::ConnectedState);
    }
}

void ProgmanServer::Leave()
{
    if (leaving_)
        return;
    leaving_ = true;
    // From here a client on its way is refused, and starts a new server, which waits until
    // we are gone; the conversations already waiting are taken and answered to the last.
    if (listenFd_ >= 0)
        ::shutdown(listenFd_, SHUT_RDWR);
    // Must come before StopListening, as Accept does nothing once the descriptor is closed.
    Accept();
    StopListening();
    // With nothing queued this goes straight to Rearm, which emits idle; otherwise idle follows
    // the last conversation.
    Pump();
}

void ProgmanServer::StopListening()
{
    if (listenFd_ < 0)
        return;
    // The notifier goes before the descriptor is closed, or it would watch a number that may be
    // reused.
    delete notifier_;
    notifier_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    struct stat st {};
    if (::lstat(path_.constData(), &st) == 0 && std::pair{st.st_dev, st.st_ino} == socketId_)
        ::unlink(path_.constData());  // ours still, not a later server's
}

void ProgmanServer::Read(QLocalSocket* socket, bool ended)
{
    for (Conversation& c : queue_) {
        if (c.socket == socket)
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
        PumpOnce();
    } while (pumpAgain_);
    pumping_ = false;
    Rearm();
}

void ProgmanServer::PumpOnce()
{
    for (Conversation& c : queue_) {
        if (!c.dropped && !Serve(c))
            Drop(c);
    }
    std::erase_if(queue_, [](const Conversation& c) { return c.dropped; });
}

bool ProgmanServer::Serve(Conversation& c)
{
    QLocalSocket* socket = c.socket;
    for (;;) {
        // Everything the peer sent came with readyRead; once it left there is nothing to
        // read, and trying only makes Qt complain.
        if (socket->isOpen() && socket->bytesAvailable() > 0)
            c.buffer += socket->read(kMaxBuffered + 1 - c.buffer.size());
        if (c.deadline.hasExpired())
            return false;  // what it had not finished is not carried out
        bool corrupt = false;
        std::optional<QByteArray> macro = platform::dde::TakeMacro(c.buffer, corrupt);
        if (corrupt || c.buffer.size() > kMaxBuffered)
            return false;
        if (!macro)
            return !c.ended;
        if (macro->isEmpty())
            continue;  // a withdrawal with nothing left to withdraw
        // A client that gave up before this was reached said so right after it.
        QByteArray rest = c.buffer;
        bool restCorrupt = false;
        const std::optional<QByteArray> next = platform::dde::TakeMacro(rest, restCorrupt);
        if (next && next->isEmpty()) {
            c.buffer = rest;
            continue;
        }
        const bool done = Execute(*macro);
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->putChar(done ? platform::dde::kAckDone : platform::dde::kAckFailed);
            socket->flush();
        }
    }
}

void ProgmanServer::Drop(Conversation& c)
{
    c.dropped = true;
    c.socket->disconnect(this);
    c.socket->abort();
    c.socket->deleteLater();
}

void ProgmanServer::Rearm()
{
    if (queue_.empty()) {
        deadlineTimer_.stop();
        if (leaving_) {
            if (!idleSent_) {
                idleSent_ = true;
                emit idle();
            }
        } else if (idleTimer_.interval() > 0) {
            idleTimer_.start();
        }
    } else {
        idleTimer_.stop();
        deadlineTimer_.start(std::max<qint64>(0, queue_.front().deadline.remainingTime()));
    }
}

bool ProgmanServer::Execute(const QByteArray& utf8)
{
    // The whole text is parsed first: a syntax error fails the macro before any command has run.
    const auto commands = ParseMacros(QString::fromUtf8(utf8));
    if (!commands)
        return false;
    bool ok = true;
    for (const MacroCommand& command : *commands) {
        const QString name = command.name.toLower();
        // An unknown command leaves this false and so fails the macro. AddItem uses arguments 0, 1
        // and 6; those between are ignored.
        bool done = false;
        if (name == u"creategroup")
            done = store_.CreateGroup(Arg(command, 0));
        else if (name == u"showgroup")
            done = store_.ShowGroup(Arg(command, 0));
        else if (name == u"deletegroup")
            done = store_.DeleteGroup(Arg(command, 0));
        else if (name == u"additem")
            done = store_.AddItem(Arg(command, 0), Arg(command, 1), Arg(command, 6));
        // A failure does not stop the loop: if the second of three commands fails, the third still
        // runs and the answer is a failure.
        ok = ok && done;
    }
    return ok;
}

}  // namespace progman
