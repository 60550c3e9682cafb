#include "timing/timetext.h"

#include <array>
#include <cmath>

namespace {

using platform::kCSecsPerDay;
using platform::kMSecsPerDay;

// The fields of a running display change every hundredth: the hundred texts they take are
// made once and shared, so a tick allocates none.
QString TwoDigits(unsigned n)
{
    static const auto texts = [] {
        std::array<QString, 100> all;
        for (unsigned i = 0; i < all.size(); ++i)
            all[i] = QString::number(i).rightJustified(2, u'0');
        return all;
    }();
    if (n < texts.size())
        return texts[n];
    return QString::number(n);
}

// Milliseconds since midnight of t, rounded to the nearest millisecond, whole days dropped.
// A negative value stands for the time of day it falls on (whole days towards minus infinity);
// a value that is not finite reads as midnight.
long long MillisecondsOfDay(TDateTime t)
{
    const double shifted = t + 0.5 / static_cast<double>(kMSecsPerDay);
    if (!std::isfinite(shifted))
        return 0;
    const double fraction = shifted - std::floor(shifted);
    auto ms = static_cast<long long>(fraction * static_cast<double>(kMSecsPerDay));
    // fraction can round to 1.0 for tiny negative values.
    return ms >= kMSecsPerDay || ms < 0 ? 0 : ms;
}

// Hundredths of a day from hours, minutes, seconds and milliseconds: the milliseconds are
// rounded to hundredths (a half to the even neighbour) and the carry goes on up to the hours
// and past 24 h back to zero, so the hundredths never read "100".
long long CentisecondsOfDay(unsigned h, unsigned m, unsigned s, unsigned ms)
{
    long long c = ms / 10;
    const unsigned rest = ms % 10;
    if (rest > 5 || (rest == 5 && (c % 2) == 1))
        ++c;
    const long long total = ((static_cast<long long>(h) * 60 + m) * 60 + s) * 100 + c;
    return total % kCSecsPerDay;
}

HmsFields FieldsOf(long long cs)
{
    return {TwoDigits(static_cast<unsigned>(cs / 360000)),
            TwoDigits(static_cast<unsigned>(cs / 6000 % 60)),
            TwoDigits(static_cast<unsigned>(cs / 100 % 60)),
            TwoDigits(static_cast<unsigned>(cs % 100))};
}

HmsFields FieldsOfTime(TDateTime t)
{
    const long long ms = MillisecondsOfDay(t);
    return FieldsOf(CentisecondsOfDay(
        static_cast<unsigned>(ms / 3600000), static_cast<unsigned>(ms / 60000 % 60),
        static_cast<unsigned>(ms % 60000 / 1000), static_cast<unsigned>(ms % 1000)));
}

}  // namespace

QString HmsText(const HmsFields& f)
{
    return QLatin1Char(' ') + f.Heure + QLatin1String("h ") + f.Min + QLatin1String("' ") + f.Sec +
           QLatin1String("\" ") + f.CSec + QLatin1String("  ");
}

namespace {

const char* const kJours[7] = {"Dimanche", "Lundi",    "Mardi", "Mercredi",
                               "Jeudi",    "Vendredi", "Samedi"};

}  // namespace

QString HMSStr(std::uint16_t hours, std::uint16_t minutes, std::uint16_t seconds,
               std::uint16_t milliseconds)
{
    return HmsText(FieldsOf(CentisecondsOfDay(hours, minutes, seconds, milliseconds)));
}

HmsFields SplitTime(TDateTime t) { return FieldsOfTime(t); }

QString DureeStr(TDateTime t) { return HmsText(FieldsOfTime(t)); }

QString NomJour(TDateTime date)
{
    const double days = std::floor(date + 0.5 / static_cast<double>(kMSecsPerDay));
    if (!std::isfinite(days))
        return {};
    const double weekday = days - 7.0 * std::floor(days / 7.0);  // 0..6, 0 = Sunday
    return QString::fromLatin1(kJours[static_cast<int>(weekday) % 7]);
}

QString JDateStr(TDateTime date)
{
    std::uint16_t year = 0, month = 0, day = 0;
    platform::DecodeDate(date, year, month, day);
    return QLatin1Char(' ') + NomJour(date) + QLatin1Char(' ') + QString::number(day) +
           QLatin1String(" / ") + QString::number(month) + QLatin1String(" / ") +
           QString::number(year);
}
