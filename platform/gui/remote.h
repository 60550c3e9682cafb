// Commands from outside the program, over the session bus: a service that the most recently
// active copy of the program holds, with methods and a read-only state, and the client that
// calls it (gdbus and qdbus call it alike).
//
// Every copy puts its object on the bus and asks for the service's name, allowing others to
// take it over; a copy asks again, taking it over, each time one of its windows is activated
// (the user gave it the focus). The bus keeps the copies that lost the name queued, the last
// owner first, so when the active copy ends the name goes back to the one active before it.
// The session bus accepts only its own user, and nothing listens on the network.
//
// Nothing in the window's thread waits on the bus: the name is asked for without waiting for
// the answer. Without a session bus (none, or one left out, sessionbus.h) a copy publishes
// nothing and goes on.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct RemoteAddress {
    QString service;    // the well-known name, "org.tocalis.Tocalis"
    QString path;       // the object's path
    QString interface;  // the interface of its methods and properties
};

// A command run for a caller outside the program: an empty text when it was done, otherwise
// why it was refused (the caller is told, and gets an error reply).
using RemoteCommand = std::function<QString()>;

struct RemoteMethod {
    QString name;
    RemoteCommand run;
};

struct RemoteProperty {
    QString name;
    QString signature;  // its D-Bus type: "s", "b" or "u"
    std::function<QVariant()> read;
};

// The error a refused command replies with: the interface's name + ".Error.Refused".
QString RemoteRefusedError(const RemoteAddress& address);

class RemoteService {
public:
    RemoteService(RemoteAddress address, std::vector<RemoteMethod> methods,
                  std::vector<RemoteProperty> properties);
    ~RemoteService();  // leaves the bus
    RemoteService(const RemoteService&) = delete;
    RemoteService& operator=(const RemoteService&) = delete;

    // Puts the object on the session bus and asks for the name (taking it over when the
    // program is the active one); false when there is no bus or the path is taken.
    bool Publish();

private:
    class Object;
    std::unique_ptr<Object> object_;
};

enum class RemoteOutcome {
    Done,      // the running copy did it
    Refused,   // the running copy refused it: message says why
    NoOwner,   // the bus answers, and nobody holds the name
    NoBus,     // no session bus to be reached
    NoAnswer,  // the name's owner did not answer in time, or answered something else
};

struct RemoteAnswer {
    RemoteOutcome outcome = RemoteOutcome::NoBus;
    QString message;  // the refusal, or what the bus said
};

// Calls `method` on the holder of the name, waiting at most `timeoutMs` for its answer. A
// QCoreApplication must exist; the call has a connection of its own, closed before return.
RemoteAnswer CallRemote(const RemoteAddress& address, const QString& method, int timeoutMs);

// Waits up to `timeoutMs` until somebody holds the name; false when nobody came (or no bus).
bool WaitForRemote(const RemoteAddress& address, int timeoutMs);

}  // namespace platform
