// Text forms of times and dates: " 01h 02' 03\" 45  " and " Mardi 5 / 3 / 1996".
#pragma once

#include "platform/time/timevalue.h"

#include <QString>
#include <cstdint>

using platform::TDateTime;

// Two digits for hours, minutes and seconds; the hundredths of the milliseconds as given.
QString HMSStr(std::uint16_t hours, std::uint16_t minutes, std::uint16_t seconds,
               std::uint16_t milliseconds);

// The time of day of t (whole days dropped) as hours, minutes, seconds and hundredths.
QString DureeStr(TDateTime t);

// The French weekday name of a date; empty for a value that is no date (not finite).
QString NomJour(TDateTime date);

// " <weekday> <day> / <month> / <year>", no padding.
QString JDateStr(TDateTime date);

// The four two-digit fields of a time of day, rounded to the nearest hundredth with the carry
// taken on into seconds, minutes and hours, and past 24 h back to zero.
struct HmsFields {
    QString Heure, Min, Sec, CSec;
};
HmsFields SplitTime(TDateTime t);

// The fields joined with the marks, as DureeStr gives them.
QString HmsText(const HmsFields& fields);
