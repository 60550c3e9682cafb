#include "platform/gui/keypreview.h"

#include "platform/gui/application.h"

#include <QApplication>
#include <QWidget>

namespace platform {

std::uint16_t VirtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

KeyPreview::Press KeyPreview::Press::Of(const QKeyEvent& event)
{
    return {event.type(),
            event.key(),
            event.modifiers(),
            event.nativeScanCode(),
            event.nativeVirtualKey(),
            event.nativeModifiers(),
            event.text(),
            event.isAutoRepeat(),
            event.count(),
            event.timestamp()};
}

KeyPreview::KeyPreview(QWidget* form, KeyDown keyDown) : form_(form), keyDown_(std::move(keyDown))
{
    qApp->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched->isWindowType()) {  // the window system's delivery, before any widget's
            Forget();
            return false;
        }
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == form_)
            return Preview(widget, static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::KeyRelease:
        Forget();
        return false;
    default:
        return false;
    }
}

// A press the widget does not accept travels on to its parent, one at a time up to the
// form, as the same event: that is the press already previewed. A new press that Qt
// happens to allocate where a finished one was is told apart by its receiver and its own
// values.
bool KeyPreview::Preview(QWidget* widget, QKeyEvent* event)
{
    const Press press = Press::Of(*event);
    const bool travelling = event == event_ && nextHop_ && widget == nextHop_ && press == press_;
    event_ = event;
    press_ = press;
    nextHop_ = widget->isWindow() ? nullptr : widget->parentWidget();
    if (travelling)
        return false;
    std::uint16_t key = VirtualKey(event->key());
    if (key == 0)
        return false;
    ++previewing_;
    Guarded([&] { keyDown_(key, event->modifiers()); });
    --previewing_;
    if (key == 0) {
        event->accept();
        return true;
    }
    return false;
}

// The press previewed last is over once another key comes from the window system or a key
// is let go. Not while its own preview runs: a box it opened receives the key's release in
// its loop, and the same press still travels on to the form once the box has closed.
void KeyPreview::Forget()
{
    if (previewing_ > 0)
        return;
    event_ = nullptr;
    nextHop_ = nullptr;
}

}  // namespace platform
