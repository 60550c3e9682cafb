// A timer component on QTimer: it ticks only while Enabled, with a non-zero Interval and an
// OnTimer handler. An interval below the platform's minimum period ticks at that period.
//
// An owner that knows nothing it shows can change for a while says so at its tick
// (WaitBeforeNextTick), and the timer sleeps until then instead of waking every period; a
// command that changes what the owner shows puts the timer back on its period
// (TickAtPeriod). While it sleeps, any input from the user makes it tick once at once: the
// user may have changed what the owner tests without a command (a dialog's option).
// What it buys: the stopped stopwatch wakes about 10 times a second instead of the 930 ticks
// of its 1 ms period.
#pragma once

#include "platform/seam.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {

// The shortest period the platform's timer delivers; a 1 ms request ticks at this rate.
// Measured under X with the stopwatch running: at 10 ms every hundredth is shown, and the
// CPU goes on the repaints (about 3 % of a core), not on the ticks (about 1 %); a longer
// period saves CPU only by skipping hundredths, a shorter one shows nothing more.
inline constexpr int kMinimumTimerPeriodMs = 10;

// While set, no timer ticks by itself: a test that lets time pass on the injected clock
// delivers every tick by hand, so what it sees never depends on how fast it runs. A timer
// still knows when it would tick (IsTicking).
bool TimersTickByHand();
void SetTimersTickByHand(bool byHand);
using ScopedTimersByHand = ScopedSeam<&TimersTickByHand, &SetTimersTickByHand>;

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
    bool IsTicking() const { return armed_; }

    // One tick: fires OnTimer. Overridden by descendants; tests call it to tick by hand.
    virtual void Timer();
    // One tick as the platform delivers it: Timer(), then the next tick is set from what
    // the owner said during it. Tests that follow the timer's own schedule call this.
    void Deliver();

    // Said during a tick: the next tick may wait `ms` milliseconds. A wait no longer than
    // the period changes nothing. A delivered tick during which nothing is said is followed
    // by ticks at the period again.
    void WaitBeforeNextTick(qint64 ms);
    // Back on the period from now on.
    void TickAtPeriod();
    // The wait in force, in milliseconds; -1 while the timer ticks at its period.
    qint64 WaitMs() const { return waitMs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateTimer();
    void Arm(qint64 ms);
    void Disarm();
    bool CanTick() const { return enabled_ && interval_ != 0 && onTimer_; }
    void WatchInput();

    QTimer timer_;
    unsigned interval_ = 1000;
    bool enabled_ = true;
    TNotifyEvent onTimer_;
    qint64 waitMs_ = -1;
    unsigned waitsAsked_ = 0;  // counts WaitBeforeNextTick, to tell a tick that asked none
    bool watchingInput_ = false;
    bool armed_ = false;  // the underlying timer runs, or would when ticks come by hand
};

}  // namespace platform
