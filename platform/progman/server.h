// PROGMAN's side of the conversations: they are taken in the order they arrive, each read
// to its end before the next, so that macros are carried out in the order they were sent.
// When idle it leaves without losing one: new clients are refused from then on (they start
// a new server), and every conversation already waiting is carried out and answered.
#pragma once

#include "platform/progman/menuentries.h"

#include <QByteArray>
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
        QByteArray buffer;  // read at once: a closed socket keeps nothing for later
        bool ended = false;
    };

    void Accept();  // every connection waiting
    void Leave();
    void StopListening();
    void Read(QLocalSocket* socket, bool ended);
    void Pump();
    void PumpFront();
    void Drop();  // the front conversation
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
    QTimer stallTimer_;  // a conversation that stops talking lets the others through
};

}  // namespace progman
