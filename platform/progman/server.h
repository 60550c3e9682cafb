// PROGMAN's side of the conversations: they are taken in the order they arrive, each read
// to its end before the next, so that macros are carried out in the order they were sent.
#pragma once

#include "platform/progman/menuentries.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>

class QLocalServer;
class QLocalSocket;

namespace progman {

class ProgmanServer : public QObject {
    Q_OBJECT
public:
    // `idleMs`: the server quits after that long without a conversation (0: never).
    ProgmanServer(MenuStore& store, int idleMs, QObject* parent = nullptr);
    ~ProgmanServer() override;

    // Listens on `path`, open to this user only.
    bool Listen(const QString& path);

    // Carries out every command of one macro text; true when all of them succeeded.
    bool Execute(const QByteArray& utf8);

signals:
    void idle();

private:
    struct Conversation {
        QLocalSocket* socket;
        QByteArray buffer;  // read at once: a closed socket keeps nothing for later
        bool ended = false;
    };

    void Accept();
    void Read(QLocalSocket* socket, bool ended);
    void Pump();
    void PumpFront();
    void Drop();  // the front conversation
    void Rearm();

    MenuStore& store_;
    QLocalServer* server_;
    std::deque<Conversation> queue_;
    // Writing an answer to a peer that left emits its signals at once: no nested pumping.
    bool pumping_ = false;
    bool pumpAgain_ = false;
    QTimer idleTimer_;
    QTimer stallTimer_;  // a conversation that stops talking lets the others through
};

}  // namespace progman
