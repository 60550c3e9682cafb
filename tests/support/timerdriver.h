// Lets time pass on the fake clock as the platform's timers deliver it to a timing
// component: its own tick every 10 ms (the platform's shortest period), its beep timer every
// 200 ms from when it starts running. With the beep double, a test then hears the rings as
// they would sound. Other timers handed to Drive() tick at their interval from when they
// start, on the same clock; under platform::ScopedTimersByHand nothing ticks but these.
#pragma once

#include "platform/time/ttimer.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "timing/uchrono1.h"

#include <QObject>
#include <vector>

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

    // `timer` ticks at its interval as time passes, from when it starts running.
    void Drive(platform::TTimer* timer) { driven_.push_back({timer, -1}); }

    // `ms` pass; `afterBip` runs after every tick of the beep timer.
    template <typename Check>
    void Pass(long long ms, Check afterBip)
    {
        for (long long done = 0; done < ms; done += 10) {
            clock_.Advance(1);
            chrono_.Timer();
            const long long now = CountingBeep::NowMs();
            for (Driven& d : driven_) {
                if (!d.timer->IsTicking()) {
                    d.nextMs = -1;
                    continue;
                }
                if (d.nextMs < 0)
                    d.nextMs = now + d.timer->Interval();
                if (now >= d.nextMs) {
                    d.nextMs += d.timer->Interval();
                    d.timer->Timer();
                }
            }
            if (!bip_ || !bip_->IsTicking()) {
                nextBipMs_ = -1;
                continue;
            }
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
    struct Driven {
        platform::TTimer* timer;
        long long nextMs;  // as nextBipMs_
    };
    std::vector<Driven> driven_;
};

}  // namespace testing_support
