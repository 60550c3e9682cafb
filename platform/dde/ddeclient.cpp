#include "platform/dde/ddeclient.h"

#include "platform/dde/ddewire.h"
#include "platform/files/filenames.h"
#include "platform/sound/library.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kAckTimeoutMs = 10000;
constexpr int kRetryPauseMs = 25;

std::atomic<int> startWaitMs{5000};

// In the grandchild: never returns.
[[noreturn]] void ExecDetached(const QByteArray& program, const QList<QByteArray>& args,
                               int errorPipe)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& arg : args)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != errorPipe)
            ::close(fd);
    }
    ::execv(program.constData(), argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

QString FindServiceProgram(const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return {};
    for (const QString& dir : LibrarySearchDirs()) {
        if (dir.isEmpty() || QDir::isRelativePath(dir))
            continue;  // that would be the current directory
        const QString found = FindFileNoCase(dir + u'/' + name);
        const QFileInfo info(found);
        if (!found.isEmpty() && info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

bool StartDetachedProgram(const QString& program, const QStringList& args)
{
    // Everything the children need is made before fork: only async-signal-safe calls after.
    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> argBytes;
    for (const QString& arg : args)
        argBytes << QFile::encodeName(arg);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        // A second fork, so that the program is nobody's child and leaves no zombie.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            ExecDetached(path, argBytes, pipeFds[1]);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an errno arrives when it failed.
    int error = 0;
    ssize_t got;
    while ((got = ::read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(pipeFds[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

TDdeClientConv::TDdeClientConv() = default;

TDdeClientConv::~TDdeClientConv() { CloseLink(); }

void TDdeClientConv::SetStartWait(int milliseconds) { startWaitMs = milliseconds; }

bool TDdeClientConv::IsOpen() const
{
    return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

bool TDdeClientConv::SetLink(const QString& service, const QString& topic)
{
    CloseLink();
    service_ = service;
    topic_ = topic;
    if (connectMode_ == TDataMode::ddeManual)
        return true;
    return OpenLink();
}

bool TDdeClientConv::Connect(int timeoutMs)
{
    const QString path = dde::SocketPath(service_, topic_);
    if (path.isEmpty())
        return false;
    socket_ = std::make_unique<QLocalSocket>();
    socket_->connectToServer(path);
    if (socket_->waitForConnected(timeoutMs))
        return true;
    socket_.reset();
    return false;
}

bool TDdeClientConv::StartServiceProgram() const
{
    const QString program = FindServiceProgram(service_);
    return !program.isEmpty() && StartDetachedProgram(program, {topic_});
}

bool TDdeClientConv::OpenLink()
{
    if (IsOpen())
        return true;
    if (service_.isEmpty() || topic_.isEmpty())
        return false;
    if (Connect(kConnectTimeoutMs))
        return true;
    if (!StartServiceProgram())
        return false;
    // The program needs a moment before it listens: one retry, bounded in time.
    const QDeadlineTimer deadline(startWaitMs.load());
    do {
        if (Connect(kConnectTimeoutMs))
            return true;
        QThread::msleep(kRetryPauseMs);
    } while (!deadline.hasExpired());
    return false;
}

bool TDdeClientConv::ExecuteMacro(const QByteArray& macro, bool wait)
{
    if (!IsOpen())
        return false;
    const qsizetype end = macro.indexOf('\0');
    const QByteArray text = end < 0 ? macro : macro.left(end);
    if (text.isEmpty() || static_cast<quint64>(text.size()) > dde::kMaxMacroBytes)
        return false;
    const QByteArray frame = dde::EncodeMacro(text);
    if (socket_->write(frame) != frame.size())
        return false;
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(kWriteTimeoutMs))
            return false;
    }
    if (!wait)
        return true;
    if (socket_->bytesAvailable() < 1 && !socket_->waitForReadyRead(kAckTimeoutMs))
        return false;
    char ack = dde::kAckFailed;
    return socket_->getChar(&ack) && ack == dde::kAckDone;
}

bool TDdeClientConv::ExecuteMacro(const QString& macro, bool wait)
{
    return ExecuteMacro(macro.toUtf8(), wait);
}

void TDdeClientConv::CloseLink()
{
    if (!socket_)
        return;
    if (socket_->state() == QLocalSocket::ConnectedState) {
        socket_->flush();
        socket_->disconnectFromServer();
        if (socket_->state() != QLocalSocket::UnconnectedState)
            socket_->waitForDisconnected(kWriteTimeoutMs);
    }
    socket_.reset();
}

}  // namespace platform
