#include "platform/gui/proportion.h"

#include "platform/gui/application.h"
#include "platform/gui/placement.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

// How long the height waits for a window manager that is changing the window's state.
constexpr int kStateWaitMs = 400;

// A Wayland compositor gives a maximised or full-screen window a size that it must take
// exactly, or the connection is closed; Qt bounds that size by the window's limits before
// the window hears of its new state. So the height has no limits there: a maximised window
// keeps the compositor's size (the contents are arranged for the proportion), any other is
// corrected after each resize.
void ResizeOnWayland(QWidget* window, bool maximised, int w, int h)
{
    if (window->minimumHeight() != 0 || window->maximumHeight() != QWIDGETSIZE_MAX) {
        window->setMinimumHeight(0);
        window->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (!maximised)
        window->resize(std::max(0, w), h);
}

}  // namespace

ProportionalHeight::ProportionalHeight(QWidget* window, int minimumWidth, HeightFor heightFor,
                                       Arrange arrange)
    : window_(window),
      minimumWidth_(minimumWidth),
      heightFor_(std::move(heightFor)),
      arrange_(std::move(arrange))
{
    stateWait_.setSingleShot(true);
    connect(&stateWait_, &QTimer::timeout, this, &ProportionalHeight::Apply);
    window_->installEventFilter(this);
}

QSize ProportionalHeight::OuterSize() const { return window_->frameGeometry().size(); }

bool ProportionalHeight::Maximised() const
{
    return window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

void ProportionalHeight::Apply()
{
    Silently([this] { Rule(); });
}

// A window manager that maximises or restores the window tells its state, its frame and its
// size one after the other, in an order of its own, and a window resized in code meanwhile
// is no longer maximised (or is not restored). So while it may be on its way (a size that
// reaches across the screen, a new frame, a restored state) the height waits for it, a
// while at most; the contents are arranged at once.
void ProportionalHeight::WaitForWindowManager() { stateWait_.start(kStateWaitMs); }

bool ProportionalHeight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        Resized(event->spontaneous());
        break;
    case QEvent::WindowStateChange:
        StateChanged();
        break;
    case QEvent::Show:
        // Shown at its designed place, or as near as the screen allows.
        Apply();
        if (!event->spontaneous())
            KeepOnScreen(window_);
        break;
    case QEvent::Move:
        Moved();
        break;
    default:
        break;
    }
    return false;
}

// The window's own resize handling arranges it (Apply) after this.
void ProportionalHeight::Resized(bool spontaneous)
{
    if (!spontaneous || Maximised())
        return;
    QScreen* screen = window_->screen();
    if (screen && OuterSize().width() >= screen->availableGeometry().width())
        WaitForWindowManager();
    else
        stateWait_.stop();  // the size it gives is the one to correct
}

void ProportionalHeight::StateChanged()
{
    if (Maximised())
        stateWait_.stop();
    else
        WaitForWindowManager();
    asked_ = QSize();  // a size refused in the other state may be given in this one
    Apply();
}

// The window manager's frame arrives after the window is shown, and changes the outer
// size without a resize of the window itself.
void ProportionalHeight::Moved()
{
    const QSize extra = OuterSize() - window_->geometry().size();
    if (extra == frameExtra_)
        return;
    // The first frame is the window manager's welcome, and makes the window larger; a later
    // one comes with a change of state, which the window manager places.
    const bool first = !frameExtra_.isValid() || frameExtra_ == QSize(0, 0);
    if (!first && !Maximised())
        WaitForWindowManager();
    Apply();
    if (first)
        KeepOnScreen(window_);
}

// A size asked for and refused (same width, another height) is not asked again until
// something changes: no loop against a window manager.
void ProportionalHeight::Rule()
{
    const QSize outer = OuterSize();
    frameExtra_ = outer - window_->geometry().size();
    KeepMinimumWidth();
    const int W = std::max(outer.width(), minimumWidth_);
    const QSize target(W, heightFor_(W));
    arrange_(target.width(), target.height());
    if (outer == target) {
        asked_ = QSize();
        return;
    }
    if ((target == asked_ && outer.width() == target.width()) || stateWait_.isActive())
        return;
    asked_ = target;
    ResizeOuter(target.width(), target.height());
}

void ProportionalHeight::SetBounds(int left, int top, int width)
{
    width = std::max(width, minimumWidth_);
    const int H = heightFor_(width);
    arrange_(width, H);
    window_->move(left, top);
    asked_ = QSize(width, H);
    ResizeOuter(width, H);
}

// A window manager shrinks the window only as far as its minimum, and only the window
// knows its frame: the client's minimum is the outer one less the frame.
void ProportionalHeight::KeepMinimumWidth()
{
    const int minimum = std::max(0, minimumWidth_ - frameExtra_.width());
    if (window_->minimumWidth() != minimum)
        window_->setMinimumWidth(minimum);
}

// Sizes the window so that its outer size is W x H. The height is also made the only one
// the window may take, so that a window manager lets the user drag the width alone.
void ProportionalHeight::ResizeOuter(int W, int H)
{
    const QSize extra = OuterSize() - window_->geometry().size();
    const int h = std::max(0, H - extra.height());
    if (CompositorPlacesWindows()) {
        ResizeOnWayland(window_, Maximised(), W - extra.width(), h);
        return;
    }
    // A window resized in code is no longer maximised, and forgets the size it came from.
    // Maximised, it asks its height of the window manager through its limits alone.
    QWindow* handle = window_->windowHandle();
    if (handle && Maximised()) {
        if (handle->minimumHeight() != h || handle->maximumHeight() != h) {
            handle->setMinimumHeight(0);
            handle->setMaximumHeight(QWIDGETSIZE_MAX);
            handle->setMinimumHeight(h);
            handle->setMaximumHeight(h);
        }
        return;
    }
    // Back from maximised, the window's own limits may differ from those last asked.
    const bool limitsAsked =
        !handle || (handle->minimumHeight() == h && handle->maximumHeight() == h);
    if (window_->minimumHeight() != h || window_->maximumHeight() != h || !limitsAsked) {
        window_->setMinimumHeight(0);
        window_->setMaximumHeight(QWIDGETSIZE_MAX);
        window_->setMinimumHeight(h);
        window_->setMaximumHeight(h);
    }
    window_->resize(std::max(0, W - extra.width()), h);
}

}  // namespace platform
