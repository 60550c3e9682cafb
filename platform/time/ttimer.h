// A timer component on QTimer: it ticks only while Enabled, with a non-zero Interval and an
// OnTimer handler. An interval below the platform's minimum period ticks at that period.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {

// The shortest period the platform's timer delivers; a 1 ms request ticks at this rate.
// Measured under X with the stopwatch running: at 10 ms every hundredth is shown, and the
// CPU goes on the repaints (about 3 % of a core), not on the ticks (about 1 %); a longer
// period saves CPU only by skipping hundredths, a shorter one shows nothing more.
inline constexpr int kMinimumTimerPeriodMs = 10;

class TTimer : public QObject {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TTimer(QObject* owner = nullptr);
    ~TTimer() override;

    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent handler);

    // True while the underlying timer runs, that is while ticks are being delivered.
    bool IsTicking() const { return timer_.isActive(); }

    // One tick: fires OnTimer. Overridden by descendants; tests call it to tick by hand.
    virtual void Timer();

private:
    void UpdateTimer();

    QTimer timer_;
    unsigned interval_ = 1000;
    bool enabled_ = true;
    TNotifyEvent onTimer_;
};

}  // namespace platform
