// The clock. All readings carry whole hundredths of a second.
//
// SteadyNow() is what stopwatch and countdown readings use: the local time of day when the
// process first read the clock, plus the time elapsed since on the boot-time clock. It is
// not reduced to one day, so a run across midnight keeps counting, and it does not move when
// the wall clock is stepped or changes offset (DST); it does go on across a suspend.
// TimeOfDay() and Today() follow the real local clock, for the time shown and the alarm.
//
// Tests replace the clock here, and only here: ScopedClock seam(&fake).
#pragma once

#include "platform/seam.h"
#include "platform/time/timevalue.h"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime SteadyNow() = 0;  // days; >= 0, may exceed 1
    virtual TDateTime TimeOfDay() = 0;  // local time of day, 0 <= value < 1
    virtual TDateTime Today() = 0;      // local date, whole days
};

// The clock in force: the system clock unless a test has set another.
Clock& CurrentClock();

// Installs a clock; nullptr goes back to the system clock. Not owned.
void SetClock(Clock* clock);
// The clock installed in place of the system clock, or nullptr.
Clock* ClockOverride();
using ScopedClock = ScopedSeam<&ClockOverride, &SetClock>;

// Whole hundredths of a second as a time value.
inline TDateTime CentisecondsToTime(long long cs)
{
    return static_cast<double>(cs) / static_cast<double>(kCSecsPerDay);
}

}  // namespace platform
