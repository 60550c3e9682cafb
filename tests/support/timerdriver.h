// Lets time pass on the fake clock as the platform's timers deliver it to a timing
// component: its own tick every 10 ms (the platform's shortest period), its beep timer every
// 200 ms from when it starts running. With the beep double, a test then hears the rings as
// they would sound.
#pragma once

#include "platform/time/ttimer.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "timing/uchrono1.h"

#include <QObject>

namespace testing_support {

class TimerDriver {
public:
    static constexpr long long kBipPeriodMs = 200;

    TimerDriver(FakeClock& clock, Tchrono1& chrono)
        : clock_(clock), chrono_(chrono), bip_(FindBeepTimer(chrono))
    {
    }

    // The component's beep timer, its only child timer.
    platform::TTimer* BeepTimer() const { return bip_; }

    // `ms` pass; `afterBip` runs after every tick of the beep timer.
    template <typename Check>
    void Pass(long long ms, Check afterBip)
    {
        for (long long done = 0; done < ms; done += 10) {
            clock_.Advance(1);
            chrono_.Timer();
            if (!bip_ || !bip_->IsTicking()) {
                nextBipMs_ = -1;
                continue;
            }
            const long long now = CountingBeep::NowMs();
            if (nextBipMs_ < 0)
                nextBipMs_ = now + kBipPeriodMs;
            if (now >= nextBipMs_) {
                nextBipMs_ += kBipPeriodMs;
                bip_->Timer();
                afterBip();
            }
        }
    }
    void Pass(long long ms)
    {
        Pass(ms, [] {});
    }
    // Time passes up to the next tick of the running beep timer, then `ms` more: within a
    // period, with some of its beeps heard and the others still queued. False if it is not
    // running.
    bool PassIntoPeriod(long long ms)
    {
        bool ticked = false;
        for (long long waited = 0; !ticked && waited <= kBipPeriodMs; waited += 10)
            Pass(10, [&] { ticked = true; });
        Pass(ms);
        return ticked;
    }

private:
    static platform::TTimer* FindBeepTimer(Tchrono1& chrono)
    {
        for (QObject* child : chrono.children())
            if (auto* timer = dynamic_cast<platform::TTimer*>(child))
                return timer;
        return nullptr;
    }

    FakeClock& clock_;
    Tchrono1& chrono_;
    platform::TTimer* bip_;
    long long nextBipMs_ = -1;  // when the beep timer ticks next; -1 while it is stopped
};

}  // namespace testing_support
