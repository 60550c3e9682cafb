// One viewer per help file for each user. The first WINHELP on a file serves it on a local
// socket in a directory only that user can enter; a later one hands its topic over, which
// the viewer shows and raises, and ends. A lock file orders viewers starting together, and
// each request carries its process's start, so that the last one asked is the one shown.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace winhelp {

// When a request was made: the start of the process that carries it (clock ticks since
// boot), then its process id, so that requests started in one tick keep their order.
struct Asked {
    quint64 start = 0;
    qint64 pid = 0;
    friend bool operator<(const Asked& a, const Asked& b)
    {
        return a.start != b.start ? a.start < b.start : a.pid < b.pid;
    }
};
Asked ThisProcessAsked();

// The directory where this user's viewers meet: "tocalis-winhelp" in the user's runtime
// directory (platform::RuntimeDirectory), a directory of this user that nobody else may
// enter. Empty when there is none: the viewer then stands alone.
QString PrivateDirectory();

class ViewerInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Handed,   // the viewer already open took the request: this process ends
        Serving,  // this viewer shows the file and takes the later requests
        Alone,    // no place to meet, or the open viewer does not answer: on its own
        Failed,   // the file could not be opened
    };

    // `open` loads the file (and says nothing); it runs only when no viewer takes the
    // request.
    Role Claim(const QString& file, const QString& context, const std::function<bool()>& open);
    // Takes no more requests: the viewer is closing, a later request opens a new one.
    void StopServing();

signals:
    void Requested(const QString& context, winhelp::Asked asked);

private:
    void Serve(const QString& socketPath);
    void Accept();

    QLocalServer* server_ = nullptr;
};

}  // namespace winhelp
