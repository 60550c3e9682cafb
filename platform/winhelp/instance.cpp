/*
 * Lets a viewer pass its request to one already showing the same file for the same user, instead
 * of opening a second. Claim derives a socket and a lock file from the help file's path, takes the
 * lock and tries to hand over the context. If nobody listens, it opens the file and serves the
 * socket itself; if sharing is impossible, it opens the file alone. In the serving viewer, Accept
 * answers each request and emits Requested.
 */
#include "platform/winhelp/instance.h"

#include "platform/files/filenames.h"
#include "platform/files/trusted.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winhelp {
namespace {

// Applies to each wait separately, so a hand-over can last longer than this in total.
constexpr int kAnswerMs = 5000;
constexpr qsizetype kMaxSocketPath = 100;  // sockaddr_un holds 108 bytes

// The other end runs as this user.
bool SameUser(qintptr fd)
{
    // The kernel supplies these credentials, not the peer's messages. A failed query counts as
    // another user.
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == ::geteuid();
}

// Names a file by a hash of its canonical path, so a symbolic link and its target share one
// viewer. A path that does not exist has no canonical form, and the absolute one is used. The 32
// hex digits keep the socket path short however long the file's path is.
QString Key(const QString& file)
{
    const QString found = platform::FindFileNoCase(file);
    const QFileInfo info(found.isEmpty() ? file : found);
    const QString canonical = info.canonicalFilePath();
    const QByteArray name =
        QFile::encodeName(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    return QString::fromLatin1(
        QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(32));
}

// Held while a viewer looks for another and, finding none, opens its file and listens.
class Lock {
public:
    // Waits until any other holder lets go. O_CLOEXEC keeps the descriptor, and with it the lock,
    // from passing to a program started later.
    explicit Lock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                     0600))
    {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~Lock() { Release(); }
    // Closing drops the lock. The lock file stays: if it were deleted, a newcomer could lock a new
    // one while the old was still held. Setting fd_ to -1 keeps the destructor from closing the
    // number again.
    void Release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

// One line, such as "123456 4242 10\n". The context comes last because it may contain blanks; it
// must not contain a line break.
QByteArray RequestLine(const QString& context, const Asked& asked)
{
    return QByteArray::number(asked.start) + ' ' + QByteArray::number(asked.pid) + ' ' +
           context.toUtf8() + '\n';
}

// NoViewer means no connection was made, and only then may the socket be replaced. NoAnswer means
// something accepted but did not confirm.
enum class Sent { NoViewer, Taken, NoAnswer };

Sent HandOver(const QString& socketPath, const QString& context)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kAnswerMs))
        return Sent::NoViewer;
    if (!SameUser(socket.socketDescriptor()))
        return Sent::NoAnswer;
    socket.write(RequestLine(context, ThisProcessAsked()));
    if (!socket.waitForBytesWritten(kAnswerMs))
        return Sent::NoAnswer;
    // The answer may arrive in pieces; a timeout or a closed connection ends the wait.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerMs))
            return Sent::NoAnswer;
    }
    return socket.readLine() == "ok\n" ? Sent::Taken : Sent::NoAnswer;
}

}  // namespace

Asked ThisProcessAsked()
{
    Asked asked;
    asked.pid = ::getpid();
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        // The fields after the command's closing parenthesis; the start is the 20th.
        const QByteArray line = stat.readAll();
        // The command name may itself contain blanks and parentheses, so the count starts after
        // the last ')'. The process state is then fields[0] and the start time fields[19].
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 19)
            asked.start = fields[19].toULongLong();
    }
    return asked;
}

QString PrivateDirectory()
{
    const QString runtime = platform::RuntimeDirectory();
    if (runtime.isEmpty())
        return {};
    return platform::MakePrivateDirectory(runtime + QStringLiteral("/tocalis-winhelp"));
}

// Calls open at most once, and not at all when the request was handed over. The lock is held from
// the search until the socket listens, so of two viewers started together the second waits, then
// finds the first.
ViewerInstance::Role ViewerInstance::Claim(const QString& file, const QString& context,
                                           const std::function<bool()>& open)
{
    const QString dir = PrivateDirectory();
    const QString key = Key(file);
    const QString socketPath = dir + u'/' + key;
    if (dir.isEmpty() || QFile::encodeName(socketPath).size() > kMaxSocketPath)
        return open() ? Role::Alone : Role::Failed;
    Lock lock(dir + u'/' + key + QStringLiteral(".lock"));
    if (!lock.Held())
        return open() ? Role::Alone : Role::Failed;
    switch (HandOver(socketPath, context)) {
    case Sent::Taken:
        return Role::Handed;
    case Sent::NoAnswer:
        // A silent viewer may still own the socket, so it is left in place. Releasing first spares
        // others the wait while the file opens.
        lock.Release();
        return open() ? Role::Alone : Role::Failed;
    case Sent::NoViewer:
        break;
    }
    if (!open())
        return Role::Failed;
    Serve(socketPath);
    return server_ ? Role::Serving : Role::Alone;
}

void ViewerInstance::Serve(const QString& socketPath)
{
    // Nobody answered under the lock: what is there is left by a viewer that died.
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    // Must precede listen(), which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        delete server_;
        server_ = nullptr;
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &ViewerInstance::Accept);
}

// Deleting the server also deletes the connections it handed out, which are its children. A
// repeated call does nothing.
void ViewerInstance::StopServing()
{
    delete server_;
    server_ = nullptr;
}

void ViewerInstance::Accept()
{
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(4096).chopped(1);
            const QList<QByteArray> parts = line.split(' ');
            Asked asked;
            if (parts.size() >= 2) {
                asked.start = parts[0].toULongLong();
                asked.pid = parts[1].toLongLong();
            }
            // Takes everything after the second blank, so "5 42 a b" gives "a b", where parts[2]
            // would give only "a".
            const QString context =
                QString::fromUtf8(line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1));
            // Answers before emitting, so the asking process does not wait for the handlers. The
            // signal comes last because a handler may call StopServing, which deletes this socket.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            emit Requested(parts.size() >= 3 ? context : QString(), asked);
        });
    }
}

}  // namespace winhelp
