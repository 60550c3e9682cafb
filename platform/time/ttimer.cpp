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
    interval_ = ms;
    UpdateTimer();
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    UpdateTimer();
}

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
    // Like the original, a change restarts the period.
    timer_.stop();
    if (enabled_ && interval_ != 0 && onTimer_) {
        const unsigned period = std::max<unsigned>(interval_, kMinimumTimerPeriodMs);
        timer_.start(static_cast<int>(std::min<unsigned>(period, 0x7fffffffu)));
    }
}

}  // namespace platform
