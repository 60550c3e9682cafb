// The application object: its title, its help file, and the error box that every error
// reaching the application ends in. No exception may leave a Qt event handler: a handler is
// bound through ConnectGuarded (or wrapped by Guard where it is not a Qt connection), and an
// event override runs its work through Guarded.
#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace platform {

class TApplication {
public:
    // The program's name in the task list and the caption of its error box.
    QString Title() const { return title_; }
    void SetTitle(const QString& title);

    // The help file that HelpContext and HelpContents open.
    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& file) { helpFile_ = file; }

    // WinHelp with the help file: one topic by its context number, or the contents.
    bool HelpContext(int context);
    bool HelpContents();

    // The standard error box: caption Title(), error icon, the message followed by a full
    // stop (unless it already ends in one), one OK button.
    void ShowException(const std::exception& error);

private:
    QString title_;
    QString helpFile_;
};

TApplication& Application();

// Runs `work`; an exception escaping it is shown in the application's error box.
// Returns false when that happened.
bool Guarded(const std::function<void()>& work);

// `handler`, run guarded: what the platform's handler setters (a timer's OnTimer, a notice's
// action) and QTimer::singleShot take. It takes the arguments the handler takes, so that a
// connection drops the signal's others, as it does for the handler itself.
template <typename Handler>
class GuardedHandler {
public:
    explicit GuardedHandler(Handler handler) : handler_(std::move(handler)) {}
    template <typename... Args>
    auto operator()(Args&&... args) const
        -> decltype(std::declval<const Handler&>()(std::forward<Args>(args)...), void())
    {
        Guarded([&] { handler_(std::forward<Args>(args)...); });
    }

private:
    Handler handler_;
};

template <typename Handler>
GuardedHandler<Handler> Guard(Handler handler)
{
    return GuardedHandler<Handler>(std::move(handler));
}

// QObject::connect of `signal` to `handler`, which runs guarded, for as long as `context`
// lives.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, const QObject* context,
                                       Handler handler)
{
    return QObject::connect(sender, signal, context, Guard(std::move(handler)));
}

// Runs `work`; any exception escaping it is dropped without a box, leaving only a trace
// (tocalis.platform.gui). For the few steps that guard themselves silently (a dialog's
// activation, the window arrangement, the gauge's progress).
bool Silently(const std::function<void()>& work);

}  // namespace platform
