// A clock for tests, installed for the lifetime of the object. It keeps two readings apart,
// as a real machine does: the steady reading (boot time) and the local wall clock, so a test
// can step the wall clock, change its offset or suspend the machine.
#pragma once

#include "platform/time/clock.h"

namespace testing_support {

inline constexpr long long kCsPerDay = 8640000;

// Hundredths of a second of a time of day.
constexpr long long Hms(long long h, long long m, long long s, long long cs = 0)
{
    return ((h * 60 + m) * 60 + s) * 100 + cs;
}

class FakeClock final : public platform::Clock {
public:
    // Starts on `day` (whole days, day 1 = 1 January of year 1) at time of day `cs`; the
    // steady reading starts at that time of day, as the system clock's does.
    explicit FakeClock(long long day = 738000, long long cs = Hms(12, 0, 0))
        : steadyCs(cs), wallCs(day * kCsPerDay + cs)
    {
    }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    platform::TDateTime SteadyNow() override { return platform::CentisecondsToTime(steadyCs); }
    platform::TDateTime TimeOfDay() override
    {
        return platform::CentisecondsToTime(wallCs % kCsPerDay);
    }
    platform::TDateTime Today() override { return static_cast<double>(wallCs / kCsPerDay); }

    // Real time passes (running or suspended): both readings move.
    void Advance(long long cs)
    {
        steadyCs += cs;
        wallCs += cs;
    }
    // Moves to a time of day today (or later days), the time passing for both readings.
    void AdvanceTo(long long timeOfDayCs)
    {
        long long delta = timeOfDayCs - wallCs % kCsPerDay;
        if (delta < 0)
            delta += kCsPerDay;
        Advance(delta);
    }
    // The wall clock alone is stepped (a correction, a DST change).
    void StepWall(long long cs) { wallCs += cs; }

    long long steadyCs;
    long long wallCs;

private:
    platform::ScopedClock installed_{this};  // last: the readings are set before it is used
};

}  // namespace testing_support
