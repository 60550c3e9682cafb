// PROGMAN's side of the conversations. A macro is carried out as soon as its frame is whole,
// the conversations looked at in the order they arrived, so that macros are carried out in
// the order they were sent and a client that stops talking, or dribbles, holds nobody else.
// Each conversation has its own deadline from its start, which no traffic moves; one past
// it is dropped with what it had not finished, so a client that waits longer than that
// (TDdeClientConv does) never gives up on a command that is then carried out. A client that
// gave up says so (an empty frame after its macro): a macro withdrawn so is not carried out.
// A conversation holds at most one frame of the largest size; a longer one, or a frame
// declared longer, drops it. When idle it leaves without losing one: new clients are
// refused from then on (they start a new server), and every conversation already waiting
// is carried out and answered.
#pragma once

#include "platform/progman/menuentries.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <sys/types.h>
#include <utility>

class QLocalSocket;
class QSocketNotifier;

namespace progman {

class ProgmanServer : public QObject {
    Q_OBJECT
public:
    // `idleMs`: the server quits after that long without a conversation (0: never).
    ProgmanServer(MenuStore& store, int idleMs, QObject* parent = nullptr);
    ~ProgmanServer() override;

    // Listens on `path` (mode 0700, in a directory of ours). The caller holds the name's
    // lock, so a socket already there is a dead server's and is replaced.
    bool Listen(const QString& path);

    // Carries out every command of one macro text; true when all of them succeeded.
    bool Execute(const QByteArray& utf8);

signals:
    // Idle, no longer listening, and every conversation taken answered: time to quit.
    void idle();

private:
    struct Conversation {
        QLocalSocket* socket;
        QDeadlineTimer deadline;
        QByteArray buffer;  // read at once: a closed socket keeps nothing for later
        bool ended = false;
        bool dropped = false;
    };

    void Accept();  // every connection waiting
    void Leave();
    void StopListening();
    void Read(QLocalSocket* socket, bool ended);
    void Pump();
    void PumpOnce();
    // Carries out the whole macros `c` holds; false when it is to be dropped.
    bool Serve(Conversation& c);
    void Drop(Conversation& c);
    void Rearm();

    MenuStore& store_;
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray path_;
    std::pair<dev_t, ino_t> socketId_{};
    bool leaving_ = false;
    bool idleSent_ = false;
    std::deque<Conversation> queue_;
    // Writing an answer to a peer that left emits its signals at once: no nested pumping.
    bool pumping_ = false;
    bool pumpAgain_ = false;
    QTimer idleTimer_;
    QTimer deadlineTimer_;  // the first conversation's deadline
};

}  // namespace progman
