#include "platform/gui/placement.h"

#include <QEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

// The screen the window is on: under its frame's centre, else the one Qt gives it.
QScreen* ScreenOf(const QWidget* window)
{
    if (QScreen* under = QGuiApplication::screenAt(window->frameGeometry().center()))
        return under;
    if (QScreen* own = window->screen())
        return own;
    return QGuiApplication::primaryScreen();
}

// A window larger than the area is made smaller, as far as its minimum allows. One whose
// height is held (it follows its width) is made narrower in proportion.
void FitInside(QWidget* window, const QRect& frame, const QRect& area)
{
    const QSize extra = frame.size() - window->size();
    int width = window->width();
    int height = window->height();
    if (frame.width() > area.width())
        width = area.width() - extra.width();
    if (frame.height() > area.height()) {
        if (window->minimumHeight() == window->maximumHeight())
            width = std::min(width, int(qint64(frame.width()) * area.height() / frame.height()) -
                                        extra.width());
        else
            height = area.height() - extra.height();
    }
    width = std::max(width, window->minimumWidth());
    height = std::max(height, window->minimumHeight());
    if (QSize(width, height) != window->size())
        window->resize(width, height);
}

// By where the frame was asked to go: until the window system has answered a move, Qt may
// take the place asked for the client's, and its frame one margin off.
void MoveInside(QWidget* window, QPoint intended)
{
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QScreen* screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    FitInside(window, QRect(intended, window->frameGeometry().size()), area);
    const QRect frame(intended, window->frameGeometry().size());
    const QPoint inside = PlaceInside(frame, area);
    if (inside != frame.topLeft())
        window->move(inside);  // a window's position is its frame's
}

const QString kPlacement = QStringLiteral("platform::Placement");

// Where a shown window's frame was asked to go: where it was when it was first kept on the
// screen, then wherever the program moved it. A window manager frames a window before it
// shows it: once the window is on the screen, its frame is known and the window is placed
// again (after the event that brought it). Hidden, the window forgets it.
class Placement final : public QObject {
public:
    Placement(QWidget* window, QWindow* handle)
        : QObject(window), window_(window), handle_(handle), intended_(window->pos())
    {
        setObjectName(kPlacement);
        window->installEventFilter(this);
        handle->installEventFilter(this);
    }

    void WhenExposed()
    {
        if (handle_ && !handle_->isExposed())
            waiting_ = true;
        else if (window_)
            MoveInside(window_, intended_);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            // A move by the program is sent at once; the window system's come later.
            if (event->type() == QEvent::Move && !event->spontaneous())
                intended_ = window_->pos();
            else if (event->type() == QEvent::Hide)
                deleteLater();
        } else if (watched == handle_ && waiting_ && event->type() == QEvent::Expose &&
                   handle_->isExposed()) {
            waiting_ = false;
            QMetaObject::invokeMethod(
                this, [this] { WhenExposed(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    QPoint intended_;
    bool waiting_ = false;
};

}  // namespace

bool CompositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QPoint PlaceInside(const QRect& frame, const QRect& area)
{
    const auto axis = [](int start, int length, int areaStart, int areaLength) {
        if (length >= areaLength)
            return areaStart;
        return std::clamp(start, areaStart, areaStart + areaLength - length);
    };
    return {axis(frame.left(), frame.width(), area.left(), area.width()),
            axis(frame.top(), frame.height(), area.top(), area.height())};
}

void KeepOnScreen(QWidget* window)
{
    // A position asked of the compositor is ignored, and the screen a window is on unknown.
    if (!window || CompositorPlacesWindows())
        return;
    QWindow* handle = window->windowHandle();
    if (!handle) {
        MoveInside(window, window->frameGeometry().topLeft());
        return;
    }
    auto* placement = window->findChild<Placement*>(kPlacement, Qt::FindDirectChildrenOnly);
    if (!placement)
        placement = new Placement(window, handle);
    placement->WhenExposed();
}

void CentreOnScreen(QWidget* window)
{
    if (!window)
        return;
    if (const QScreen* screen = ScreenOf(window)) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    KeepOnScreen(window);
}

void CentreOnParent(QWidget* window)
{
    if (!window)
        return;
    QWidget* parent =
        window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
    QWindow* handle = window->windowHandle();
    if (!handle || !parent || parent == window || !parent->windowHandle())
        return;
    if (handle->transientParent() != parent->windowHandle())
        handle->setTransientParent(parent->windowHandle());
}

QPoint CascadeOffset(int instance)
{
    const int n = std::max(0, instance);
    return {n * kCascadeStep, n * kCascadeStep};
}

}  // namespace platform
