#include "platform/dde/ddeclient.h"

#include "platform/dde/ddewire.h"
#include "platform/files/programs.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace platform {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 5000;
// Longer than a conversation lives in PROGMAN (10 s): an answer that does not come by then
// never will, and what was not answered was not carried out.
constexpr int kAckTimeoutMs = 20000;
constexpr int kRetryPauseMs = 25;

std::atomic<int> startWaitMs{5000};

}  // namespace

TDdeClientConv::TDdeClientConv() = default;

TDdeClientConv::~TDdeClientConv() { CloseLink(); }

void TDdeClientConv::SetStartWait(int milliseconds) { startWaitMs = milliseconds; }
int TDdeClientConv::StartWait() { return startWaitMs; }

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
    return StartPlatformProgram(service_, {topic_});
}

bool TDdeClientConv::OpenLink()
{
    if (IsOpen())
        return true;
    if (service_.isEmpty() || topic_.isEmpty())
        return false;
    // Without a private place for the socket no server could ever answer: starting one and
    // waiting for it would only make the failure slow.
    if (dde::SocketPath(service_, topic_).isEmpty()) {
        qCWarning(lcDde) << "no private directory for the socket of" << service_ << topic_;
        return false;
    }
    if (Connect(kConnectTimeoutMs))
        return true;
    if (!StartServiceProgram())
        return false;
    const int waitMs = startWaitMs.load();
    if (WaitForServer(QDeadlineTimer(waitMs)))
        return true;
    qCWarning(lcDde) << service_ << "started, but did not answer within" << waitMs << "ms";
    return false;
}

bool TDdeClientConv::WaitForServer(const QDeadlineTimer& deadline)
{
    // The program needs a moment before it listens: one retry, bounded in time. Without an
    // application there is no event loop to wait in.
    if (!QCoreApplication::instance()) {
        do {
            if (Connect(kConnectTimeoutMs))
                return true;
            QThread::msleep(kRetryPauseMs);
        } while (!deadline.hasExpired());
        return false;
    }
    // The retries run in a local loop, so that the caller's windows go on painting and its
    // timers firing; input waits until the link is decided, so no click re-enters the caller.
    if (Connect(kConnectTimeoutMs))
        return true;
    QEventLoop loop;
    QTimer retry;
    retry.setInterval(kRetryPauseMs);
    bool open = false;
    QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
        open = Connect(kConnectTimeoutMs);
        if (open || deadline.hasExpired())
            loop.quit();
    });
    retry.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop may also end because the application is quitting: then the link stays shut.
    return open;
}

bool TDdeClientConv::WaitForAnswer()
{
    if (socket_->bytesAvailable() > 0)
        return true;
    if (!QCoreApplication::instance())
        return socket_->waitForReadyRead(kAckTimeoutMs);
    // As while waiting for the program: the caller's windows paint and its timers fire, a
    // server that is slow to answer freezes nothing; input waits until the answer came.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    deadline.start(kAckTimeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return socket_->bytesAvailable() > 0;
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
    if (!WaitForAnswer()) {
        // Given up: the server, however late it reads this, does not carry the macro out.
        socket_->write(dde::EncodeMacro(QByteArray()));
        socket_->waitForBytesWritten(kWriteTimeoutMs);
        qCWarning(lcDde) << "no answer from" << service_ << "within" << kAckTimeoutMs << "ms";
        return false;
    }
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
