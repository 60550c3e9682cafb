/*
 * Takes macro text from clients of a Unix socket, runs it against the menu store and answers each
 * macro with one byte. Accept queues connections, Read collects their bytes, and Pump serves the
 * front conversation to its end before the next, so two clients' commands do not mix in the
 * store's current group. Rearm then picks the timer: one for an empty queue, one for a silent
 * front. Leave stops listening, and idle is emitted once when the queue has run dry.
 */
#include "platform/progman/server.h"

#include "platform/dde/ddewire.h"
#include "platform/progman/macro.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace progman {

namespace {

// Rearm restarts this wait after each Pump, so it measures silence, not the length of a
// conversation.
constexpr int kStallMs = 10000;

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
    stallTimer_.setSingleShot(true);
    stallTimer_.setInterval(kStallMs);
    // The client behind the dropped one may have sent its macros already, and no further signal
    // would come for them, so Pump runs at once.
    connect(&stallTimer_, &QTimer::timeout, this, [this] {
        Drop();
        Pump();
    });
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
        // Queued before the first Read, which finds its conversation by looking for the socket in
        // the queue.
        queue_.push_back({socket, {}});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket, false); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Read(socket, true); });
        // Bytes or a hang-up may have come before the signals were connected, so the socket is
        // looked at once by hand.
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
        if (c.socket != socket)
            continue;
        // Everything the peer sent came with readyRead; once it left there is nothing to
        // read, and trying only makes Qt complain.
        if (!ended && socket->isOpen())
            c.buffer += socket->readAll();
        // Once set, the flag stays; macros already in the buffer are still run before the
        // conversation is dropped.
        c.ended = c.ended || ended;
    }
    Pump();
}

void ProgmanServer::Pump()
{
    // Flushing or aborting a socket can emit signals that lead back here. A nested run could drop
    // the conversation PumpFront still refers to, so it only asks for another round.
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
            // A client that has left gets no answer, but its macro has been carried out.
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
    // Disconnected before the abort, so that its signal does not come back to Read. Deletion is
    // deferred because Drop can run inside a signal of this very socket.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ProgmanServer::Rearm()
{
    if (queue_.empty()) {
        stallTimer_.stop();
        if (leaving_) {
            if (!idleSent_) {
                idleSent_ = true;
                emit idle();
            }
        } else if (idleTimer_.interval() > 0) {
            // An interval of 0 never starts the timer, so such a server does not leave for
            // idleness.
            idleTimer_.start();
        }
    } else {
        idleTimer_.stop();
        stallTimer_.start();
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
