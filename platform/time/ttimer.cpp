#include "platform/time/ttimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <algorithm>

namespace platform {

namespace {

// The events by which a user acts: a key or a button, pressed or let go.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

int TimerMs(qint64 ms) { return static_cast<int>(std::clamp<qint64>(ms, 0, 0x7fffffff)); }

bool byHand = false;

}  // namespace

bool TimersTickByHand() { return byHand; }
void SetTimersTickByHand(bool hand) { byHand = hand; }

// The application's event filters are a list that Qt walks while it hands out an event; a
// filter added while a handler of that event runs (a tick in a box opened by a key) would
// make Qt hand the same event again to the filter that opened the box. So the timer joins
// the list once, when it is made, and stays in it; it looks at the input only while waiting.
TTimer::TTimer(QObject* owner) : QObject(owner)
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Deliver(); });
    WatchInput();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    UpdateTimer();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    UpdateTimer();
}

// Setting a handler restarts the period, even when it is the same handler.

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    onTimer_ = std::move(handler);
    UpdateTimer();
}

void TTimer::Timer()
{
    if (onTimer_)
        onTimer_(this);
}

void TTimer::Deliver()
{
    const QPointer<TTimer> alive(this);  // the handler may end the owner
    const unsigned asked = waitsAsked_;
    Timer();
    if (alive && waitMs_ >= 0 && waitsAsked_ == asked)
        TickAtPeriod();
}

void TTimer::WaitBeforeNextTick(qint64 ms)
{
    ++waitsAsked_;
    if (!CanTick())
        return;
    const unsigned period = std::max<unsigned>(interval_, kMinimumTimerPeriodMs);
    if (ms <= period) {
        TickAtPeriod();
        return;
    }
    waitMs_ = ms;
    Arm(ms);
    WatchInput();
}

void TTimer::TickAtPeriod()
{
    // Already on the period: its phase is left alone.
    if (waitMs_ < 0)
        return;
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    waitMs_ = -1;
    Disarm();
    if (CanTick())
        Arm(std::max<unsigned>(interval_, kMinimumTimerPeriodMs));
}

void TTimer::Arm(qint64 ms)
{
    armed_ = true;
    if (!byHand)
        timer_.start(TimerMs(ms));
}

void TTimer::Disarm()
{
    armed_ = false;
    timer_.stop();
}

// A timer made before the application joins the list at its first wait. Qt takes the
// filter out of the list when the timer goes.
void TTimer::WatchInput()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (watchingInput_ || !app)
        return;
    watchingInput_ = true;
    app->installEventFilter(this);
}

// The tick comes once the input has been handled (a zero timer runs when the loop is next
// idle); it then says how long the next one may wait.
bool TTimer::eventFilter(QObject* watched, QEvent* event)
{
    if (waitMs_ >= 0 && IsUserInput(event->type()))
        Arm(0);
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
