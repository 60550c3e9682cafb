// Time values: a double count of days, the fraction being the time of day.
// Whole days count from day 1 = 1 January of year 1 (proleptic Gregorian), so that
// (whole days mod 7) + 1 is the weekday with 1 = Sunday.
#pragma once

#include <QString>
#include <cstdint>

namespace platform {

using TDateTime = double;

// The units of a time value's fraction: milliseconds, and the hundredths every clock
// reading carries.
inline constexpr std::int64_t kMSecsPerDay = 86400000;
inline constexpr std::int64_t kCSecsPerDay = 8640000;

// x to the nearest integer, an exact half to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Throws EInvalidOp when x is not finite or the result does not fit in 32 bits.
std::int32_t Nearest(double x);

// Time of day of t split into parts. Whole days are dropped (towards minus infinity, so a
// negative value gives the time of day it stands for), then the fraction is truncated to
// whole milliseconds. Non-finite values give all zeros.
void DecodeTime(TDateTime t, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                std::uint16_t& msec);

// Gregorian date of the whole days of t (day 1 = 1 January of year 1). Values below 1 or
// beyond 31 December 9999 give year, month and day 0.
void DecodeDate(TDateTime t, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day);

// Inverse of DecodeTime for valid parts; throws EConvertError for an hour above 23, minutes
// or seconds above 59 or milliseconds above 999.
TDateTime EncodeTime(std::uint16_t hour, std::uint16_t min, std::uint16_t sec, std::uint16_t msec);

// Whole-day value of a Gregorian date; throws EConvertError for an invalid date.
TDateTime EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);

// Reads "h<sep>m[<sep>s]" with the regional time separator, blanks allowed around the
// numbers. Throws EConvertError (message names the text) for anything else, for hours above
// 23 and for minutes or seconds above 59.
TDateTime StrToTime(const QString& text);

// The general floating-point text with 15 significant digits and the regional decimal
// separator: fixed form for decimal exponents -3..15, scientific ("1.15740740740741E-5")
// otherwise, "0" for zero. Never uses locale-dependent C calls.
QString FloatToStr(double value);

// The time of day of t in the regional long time format: h/hh, H/HH, m/mm, s/ss, AP/ap,
// quoted literals. Time-zone fields (t) are left out with the blanks before them, as the
// time of day carries no zone.
QString TimeToStr(TDateTime t);

}  // namespace platform
