// A timer component on QTimer: it ticks only while Enabled, with a non-zero Interval and an
// OnTimer handler. An interval below the platform's minimum period ticks at that period.
//
// An owner that knows nothing it shows can change for a while says so at its tick
// (SleepUntil): until a time, or until what it shows depends on has changed, which the
// timer asks each time the event loop has handled what came and is about to wait, and each
// time a pass of the loop begins. So any command, option or property that changes it wakes
// the timer before the program sleeps again, and none of them has to say so. A stopped stopwatch wakes once a second instead of
// a hundred times, a hidden one not at all.
// What it buys (under Xvfb): at rest the stopped stopwatch's timer ticks once a second
// instead of on its period, and not at all minimised; the whole program 5 wakeups a second
// at rest and none hidden, where a sleep that every command had to end took 11.5 and 11.2.
#pragma once

#include "platform/seam.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <limits>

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
    // True once what the owner's ticks depend on has changed.
    using TChanged = std::function<bool()>;
    // The wait of a sleep bounded by no time.
    static constexpr qint64 kNoTimeLimit = std::numeric_limits<qint64>::max();

    explicit TTimer(QObject* owner = nullptr);
    ~TTimer() override;

    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent handler);

    // True while the timer runs: its ticks are delivered, at its period or after a sleep.
    bool IsTicking() const { return CanTick(); }

    // One tick: fires OnTimer. Overridden by descendants; tests call it to tick by hand.
    virtual void Timer();
    // One tick as the platform delivers it: Timer(), then the next tick is set from what
    // the owner said during it. Tests that follow the timer's own schedule call this.
    void Deliver();

    // Said during a tick: the next tick comes in `ms` milliseconds (no time limit when
    // negative), or at once when the loop is about to wait and `changed` says true. A sleep
    // no longer than the period changes nothing. A delivered tick during which nothing is
    // said is followed by ticks at the period again.
    void SleepUntil(qint64 ms, TChanged changed);
    // Back on the period from now on.
    void TickAtPeriod();
    // The sleep in force, in milliseconds (kNoTimeLimit for none); -1 at the period.
    qint64 WaitMs() const { return waitMs_; }
    // What the event loop does before it waits and as a pass begins: a sleep whose owner's
    // state has changed ends with a tick at once. Tests call it in place of a pass.
    void WakeIfChanged();

private:
    void UpdateTimer();
    void Arm(qint64 ms);
    void Disarm();
    bool CanTick() const { return enabled_ && interval_ != 0 && onTimer_; }
    void Forget();

    QTimer timer_;
    unsigned interval_ = 1000;
    bool enabled_ = true;
    TNotifyEvent onTimer_;
    qint64 waitMs_ = -1;
    TChanged changed_;                    // while asleep
    QMetaObject::Connection loopWatch_[2];  // to the loop, while asleep
    bool woken_ = false;        // ticking at once after a change: the next tick says what follows
    unsigned sleepsAsked_ = 0;  // counts SleepUntil, to tell a tick that asked none
};

}  // namespace platform
