#include "platform/time/ttimer.h"

#include <algorithm>

namespace platform {

TTimer::TTimer(QObject* owner) : QObject(owner)
{
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Timer(); });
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

void TTimer::UpdateTimer()
{
    timer_.stop();
    if (enabled_ && interval_ != 0 && onTimer_) {
        const unsigned period = std::max<unsigned>(interval_, kMinimumTimerPeriodMs);
        timer_.start(static_cast<int>(std::min<unsigned>(period, 0x7fffffffu)));
    }
}

}  // namespace platform
