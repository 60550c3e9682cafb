// A notice on the desktop: what the desktop's notification service shows beside the
// program's windows, with buttons (actions) that call the program back. Showing again
// replaces the notice instead of adding one, and withdrawing removes it.
//
// Nothing ever waits for the service: every call returns at once. Where no service answers,
// nothing is shown, and a notice that could not be shown is not tried again until its text
// changes.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct NoticeAction {
    QString key;    // what OnAction is given
    QString label;  // what the button reads
};

// The key of a click on the notice itself.
inline const QString kNoticeClick = QStringLiteral("default");

class DesktopNotice {
public:
    using TActionEvent = std::function<void(const QString& key)>;

    virtual ~DesktopNotice() = default;

    // Shows the notice, or changes the one shown; the same texts again change nothing.
    virtual void Show(const QString& summary, const QString& body) = 0;
    // Takes the notice off the desktop, if one is shown.
    virtual void Withdraw() = 0;

    // The user chose an action of the notice. Some servers take the notice off then, others
    // keep it: one the program no longer wants is withdrawn.
    void SetOnAction(TActionEvent handler) { onAction_ = std::move(handler); }

protected:
    TActionEvent onAction_;
};

// A notice of the freedesktop notification service on the session bus (or on the bus at
// `busAddress`), in the application's name (its title), with these actions.
std::unique_ptr<DesktopNotice> NewDesktopNotice(std::vector<NoticeAction> actions,
                                                const QString& busAddress = {});

}  // namespace platform
