// Whether a window can be seen: shown, not minimised, and exposed by the window system (a
// window manager unmaps a minimised window; a compositor may stop exposing a hidden one).
// What only a person looking at the window needs can then wait while it is out of sight.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class QWindow;

namespace platform {

// Owned by the window it watches. Calls `changed` with the new answer each time it changes.
// A window never shown is taken to be in sight: nothing waits for a first showing.
class InSight final : public QObject {
public:
    InSight(QWidget* window, std::function<void(bool inSight)> changed);

    bool Seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Update();

    QWidget* window_;
    QPointer<QWindow> handle_;
    std::function<void(bool)> changed_;
    bool seen_ = true;
};

}  // namespace platform
