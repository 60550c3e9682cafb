/*
 * Brings two sources to one pair of handlers. The session manager's commit request goes through
 * SessionEnding, whose result decides whether the session end is cancelled; a signal goes through
 * a pipe and a socket notifier to TerminateRequested, which runs the end handler without a query.
 * SetSessionEndHandlers stores the handlers at each call but connects both sources once, when an
 * application object exists.
 */
#include "platform/gui/sessionend.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

SessionEndHandlers& Handlers()
{
    static SessionEndHandlers handlers;
    return handlers;
}

int signalPipe[2] = {-1, -1};

// Only a write to the pipe is safe here; the message loop does the rest.
extern "C" void OnTerminateSignal(int)
{
    // write may change errno under the code that the signal interrupted, so it is put back
    // afterwards.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void InstallSignalHooks()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // the signals keep their default: the program ends as before
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        // Emptied in one go, so that several signals queued together give one call; the pipe is
        // non-blocking, so the last read fails instead of hanging.
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        TerminateRequested();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &action, nullptr);
}

void InstallSessionHooks()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager& manager) {
        const bool canAsk = manager.allowsInteraction();
        const bool goOn = SessionEnding(canAsk);
        if (canAsk)
            manager.release();
        if (!goOn)
            manager.cancel();
    });
}

}  // namespace

void SetSessionEndHandlers(SessionEndHandlers handlers)
{
    static bool installed = false;
    Handlers() = std::move(handlers);
    // Without an application object, installed stays false, so that a later call can still add the
    // hooks.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    InstallSessionHooks();
    InstallSignalHooks();
}

SessionEndHandlers CurrentSessionEndHandlers() { return Handlers(); }

bool SessionEnding(bool canAsk)
{
    const SessionEndHandlers& h = Handlers();
    if (canAsk && h.query)
        return h.query();
    // Also reached when the user could be asked but no query handler is set: the session end then
    // goes on.
    if (h.end)
        h.end();
    return true;
}

void TerminateRequested()
{
    static bool ending = false;
    if (ending)
        return;  // a second signal while the first is handled
    ending = true;
    if (Handlers().end)
        Handlers().end();
    QCoreApplication::exit(0);  // every loop, the modal ones too
}

}  // namespace platform
