// The client side of a DDE conversation: a link to a service and topic, execute macros
// sent over it. No server answering? The program named by the service is started with the
// topic as its argument ("PROGMAN PROGMAN") and the link tried once more.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "platform/seam.h"

class QDeadlineTimer;
class QLocalSocket;

namespace platform {

enum class TDataMode { ddeAutomatic, ddeManual };

class TDdeClientConv {
public:
    TDdeClientConv();
    ~TDdeClientConv();
    TDdeClientConv(const TDdeClientConv&) = delete;
    TDdeClientConv& operator=(const TDdeClientConv&) = delete;

    // ddeAutomatic (the default): SetLink opens the conversation at once.
    void SetConnectMode(TDataMode mode) { connectMode_ = mode; }
    TDataMode ConnectMode() const { return connectMode_; }

    // Closes any open link, then names the new one; in automatic mode opens it and answers
    // whether it is open, in manual mode answers true.
    bool SetLink(const QString& service, const QString& topic);
    // Opens the named link, starting the service's program once when nobody answers. While
    // it waits for that program, the thread's events other than input are delivered.
    bool OpenLink();
    // Sends one macro (an 8-bit text, up to its first zero byte). Without `wait`, true once
    // the macro is handed over; with `wait`, true when the server carried it out (while it
    // waits, the thread's events other than input are delivered; a server that does not
    // answer within 20 s is told the macro is withdrawn).
    bool ExecuteMacro(const QByteArray& macro, bool wait);
    bool ExecuteMacro(const QString& macro, bool wait);
    void CloseLink();

    QString DdeService() const { return service_; }
    QString DdeTopic() const { return topic_; }
    bool IsOpen() const;

    // How long OpenLink waits for a program it started to answer (default 5000 ms).
    static void SetStartWait(int milliseconds);
    static int StartWait();

private:
    bool Connect(int timeoutMs);
    bool StartServiceProgram() const;
    bool WaitForServer(const QDeadlineTimer& deadline);
    bool WaitForAnswer();

    TDataMode connectMode_ = TDataMode::ddeAutomatic;
    QString service_;
    QString topic_;
    std::unique_ptr<QLocalSocket> socket_;
};

// Tests shorten the wait for a scope.
using ScopedDdeStartWait = ScopedSeam<&TDdeClientConv::StartWait, &TDdeClientConv::SetStartWait>;

}  // namespace platform
