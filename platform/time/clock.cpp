#include "platform/time/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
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

long long LocalTimeOfDayCentiseconds(const QTime& t)
{
    return t.msecsSinceStartOfDay() / 10;
}

class SystemClock final : public Clock {
public:
    SystemClock()
        : originBoot_(BootTimeCentiseconds()),
          originTimeOfDay_(LocalTimeOfDayCentiseconds(QTime::currentTime()))
    {
    }

    TDateTime SteadyNow() override
    {
        return CentisecondsToTime(originTimeOfDay_ + (BootTimeCentiseconds() - originBoot_));
    }

    TDateTime TimeOfDay() override
    {
        return CentisecondsToTime(LocalTimeOfDayCentiseconds(QTime::currentTime()));
    }

    TDateTime Today() override
    {
        // Day 1 is 1 January of year 1; Qt's Julian day of that date is 1721426.
        return static_cast<double>(QDate::currentDate().toJulianDay() - 1721425);
    }

private:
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

}  // namespace platform
