#include "platform/time/clock.h"

#include <QDate>
#include <algorithm>
#include <ctime>

namespace platform {
namespace {

long long BootTimeCentiseconds()
{
    timespec ts{};
    // The boot-time clock goes on during a suspend and is never stepped.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 100 + ts.tv_nsec / 10000000;
}

// The local date and time of day. The conversion to local time reads the zone files, so it
// is done once per second of the real clock and the hundredths are added to it.
class LocalTime {
public:
    struct Reading {
        long long day;  // day 1 = 1 January of year 1
        long long cs;   // hundredths since local midnight
    };

    Reading Now()
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        if (ts.tv_sec != second_) {
            std::tm t{};
            localtime_r(&ts.tv_sec, &t);
            second_ = ts.tv_sec;
            // Qt's Julian day of 1 January of year 1 is 1721426.
            day_ = QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday).toJulianDay() - 1721425;
            secondOfDay_ = (t.tm_hour * 60LL + t.tm_min) * 60 + std::min(t.tm_sec, 59);
        }
        return {day_, secondOfDay_ * 100 + ts.tv_nsec / 10000000};
    }

private:
    time_t second_ = -1;
    long long day_ = 0;
    long long secondOfDay_ = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock() : originBoot_(BootTimeCentiseconds()), originTimeOfDay_(local_.Now().cs) {}

    TDateTime SteadyNow() override
    {
        return CentisecondsToTime(originTimeOfDay_ + (BootTimeCentiseconds() - originBoot_));
    }

    TDateTime TimeOfDay() override { return CentisecondsToTime(local_.Now().cs); }

    TDateTime Today() override { return static_cast<double>(local_.Now().day); }

private:
    LocalTime local_;
    long long originBoot_;
    long long originTimeOfDay_;
};

Clock* g_override = nullptr;

}  // namespace

Clock& CurrentClock()
{
    if (g_override)
        return *g_override;
    static SystemClock system;
    return system;
}

void SetClock(Clock* clock) { g_override = clock; }
Clock* ClockOverride() { return g_override; }

}  // namespace platform
