#include "platform/time/ttimer.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <algorithm>

namespace platform {

namespace {

int TimerMs(qint64 ms) { return static_cast<int>(std::clamp<qint64>(ms, 0, 0x7fffffff)); }

bool byHand = false;

}  // namespace

bool TimersTickByHand() { return byHand; }
void SetTimersTickByHand(bool hand) { byHand = hand; }

TTimer::TTimer(QObject* owner) : QObject(owner)
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Deliver(); });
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
    const unsigned asked = sleepsAsked_;
    Timer();
    if (alive && sleepsAsked_ == asked && (waitMs_ >= 0 || woken_))
        UpdateTimer();
}

void TTimer::SleepUntil(qint64 ms, TChanged changed)
{
    ++sleepsAsked_;
    if (!CanTick())
        return;
    const unsigned period = std::max<unsigned>(interval_, kMinimumTimerPeriodMs);
    if (ms >= 0 && ms <= period) {
        TickAtPeriod();
        return;
    }
    Forget();
    changed_ = std::move(changed);
    waitMs_ = ms < 0 ? kNoTimeLimit : ms;
    if (ms < 0)
        Disarm();
    else
        Arm(ms);
    // Before the loop waits, and as it starts a pass: a loop driven by passes that never
    // wait (a pump, QTest::qWait) is never about to block.
    if (auto* loop = QAbstractEventDispatcher::instance(thread())) {
        loopWatch_[0] = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, this,
                                         [this] { WakeIfChanged(); });
        loopWatch_[1] = QObject::connect(loop, &QAbstractEventDispatcher::awake, this,
                                         [this] { WakeIfChanged(); });
    }
}

void TTimer::WakeIfChanged()
{
    if (!changed_ || !changed_())
        return;
    Forget();
    woken_ = true;
    Arm(0);
}

void TTimer::TickAtPeriod()
{
    // Already on the period: its phase is left alone.
    if (waitMs_ < 0 && !woken_)
        return;
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    Forget();
    Disarm();
    if (CanTick())
        Arm(std::max<unsigned>(interval_, kMinimumTimerPeriodMs));
}

void TTimer::Forget()
{
    waitMs_ = -1;
    woken_ = false;
    changed_ = nullptr;
    for (QMetaObject::Connection& c : loopWatch_)
        QObject::disconnect(c);
}

void TTimer::Arm(qint64 ms)
{
    if (!byHand)
        timer_.start(TimerMs(ms));
}

void TTimer::Disarm() { timer_.stop(); }

}  // namespace platform
