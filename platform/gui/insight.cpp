/*
 * Boils the show, hide, state and expose events of a widget and its native window down to one
 * answer, worked out afresh each time and reported only when it flips.
 */
#include "platform/gui/insight.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace platform {

InSight::InSight(QWidget* window, std::function<void(bool)> changed)
    : QObject(window), window_(window), changed_(std::move(changed))
{
    window_->installEventFilter(this);
}

bool InSight::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:  // of the window's handle, made at its first showing
        if (watched == window_ || watched == handle_)
            Update();
        break;
    default:
        break;
    }
    return false;
}

void InSight::Update()
{
    // The handle can appear late or be replaced, so the filter moves with it; a destroyed one
    // reads as null through the QPointer.
    if (QWindow* handle = window_->windowHandle(); handle != handle_) {
        if (handle_)
            handle_->removeEventFilter(this);
        handle_ = handle;
        if (handle_)
            handle_->installEventFilter(this);
    }
    const bool seen =
        window_->isVisible() && !window_->isMinimized() && handle_ && handle_->isExposed();
    if (seen == seen_)
        return;
    // Stored before the call, so a callback that asks Seen() gets the new answer.
    seen_ = seen;
    if (changed_)
        changed_(seen);
}

}  // namespace platform
