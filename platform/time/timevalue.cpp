#include "platform/time/timevalue.h"

#include "platform/errors.h"
#include "platform/time/regional.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

namespace {

// Days in a 400-, 100-, 4- and 1-year span of the Gregorian calendar.
constexpr std::int64_t kDays400 = 146097;
constexpr std::int64_t kDays100 = 36524;
constexpr std::int64_t kDays4 = 1461;
constexpr std::int64_t kDays1 = 365;

// Day number of 31 December 9999, the last date that decodes.
constexpr std::int64_t kLastDay = 3652059;

constexpr std::uint16_t kMonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days from 1 January of year 1 up to 1 January of `year`.
std::int64_t DaysBeforeYear(int year)
{
    const std::int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

}  // namespace

std::int32_t Nearest(double x)
{
    if (!std::isfinite(x))
        throw EInvalidOp(QStringLiteral("Opération en virgule flottante incorrecte"));
    // floor(x + 0.5) would be wrong twice over: it rounds 0.49999999999999994 up (the sum
    // rounds to 1) and sends every half upwards. x - floor(x) is exact.
    double whole = std::floor(x);
    const double frac = x - whole;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    if (whole < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        throw EInvalidOp(QStringLiteral("Opération en virgule flottante incorrecte"));
    return static_cast<std::int32_t>(whole);
}

void DecodeTime(TDateTime t, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                std::uint16_t& msec)
{
    hour = min = sec = msec = 0;
    if (!std::isfinite(t))
        return;
    const double frac = t - std::floor(t);
    const double exact = frac * kMSecsPerDay;
    auto ms = static_cast<std::int64_t>(std::floor(exact));
    // N ms stored as N / 86400000 comes back a few ulps short of N about one time in
    // sixteen; plain truncation would then lose a whole millisecond (EncodeTime(0,0,0,31)
    // would decode as 30). A shortfall within the rounding noise of t is no shortfall; the
    // cap keeps values far beyond any date from rounding up.
    const double noise = std::min(0.1, 4.0 * kMSecsPerDay * std::numeric_limits<double>::epsilon() *
                                           std::max(std::fabs(t), 1.0));
    if (static_cast<double>(ms + 1) - exact <= noise)
        ++ms;
    // A value a hair below a whole day (a tiny negative one, say) can reach a full day here;
    // it stays on the day DecodeDate gives it, at its last millisecond.
    if (ms >= kMSecsPerDay)
        ms = kMSecsPerDay - 1;
    if (ms < 0)
        ms = 0;
    hour = static_cast<std::uint16_t>(ms / 3600000);
    min = static_cast<std::uint16_t>(ms / 60000 % 60);
    sec = static_cast<std::uint16_t>(ms / 1000 % 60);
    msec = static_cast<std::uint16_t>(ms % 1000);
}

void DecodeDate(TDateTime t, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day)
{
    year = month = day = 0;
    if (!std::isfinite(t) || t < 1.0 || t >= static_cast<double>(kLastDay + 1))
        return;
    std::int64_t d = static_cast<std::int64_t>(std::floor(t)) - 1;  // days since 1 January 1

    const std::int64_t n400 = d / kDays400;
    d %= kDays400;
    std::int64_t n100 = d / kDays100;
    if (n100 == 4)  // last day of a 400-year span, 31 December of a leap century
        n100 = 3;
    d -= n100 * kDays100;
    const std::int64_t n4 = d / kDays4;
    d %= kDays4;
    std::int64_t n1 = d / kDays1;
    if (n1 == 4)  // 31 December of a leap year
        n1 = 3;
    d -= n1 * kDays1;

    const int y = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    const auto& lengths = kMonthDays[IsLeapYear(y) ? 1 : 0];
    int m = 0;
    while (d >= lengths[m]) {
        d -= lengths[m];
        ++m;
    }
    year = static_cast<std::uint16_t>(y);
    month = static_cast<std::uint16_t>(m + 1);
    day = static_cast<std::uint16_t>(d + 1);
}

TDateTime EncodeTime(std::uint16_t hour, std::uint16_t min, std::uint16_t sec, std::uint16_t msec)
{
    if (hour > 23 || min > 59 || sec > 59 || msec > 999)
        throw EConvertError(QStringLiteral("Heure non valide : %1 h %2 min %3 s %4 ms")
                                .arg(hour)
                                .arg(min)
                                .arg(sec)
                                .arg(msec));
    const std::int64_t ms = hour * 3600000LL + min * 60000LL + sec * 1000LL + msec;
    return static_cast<double>(ms) / kMSecsPerDay;
}

TDateTime EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day)
{
    const bool valid = year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                       day <= kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
    if (!valid)
        throw EConvertError(
            QStringLiteral("Date non valide : %1/%2/%3").arg(day).arg(month).arg(year));
    std::int64_t days = DaysBeforeYear(year);
    const auto& lengths = kMonthDays[IsLeapYear(year) ? 1 : 0];
    for (int m = 1; m < month; ++m)
        days += lengths[m - 1];
    return static_cast<double>(days + day);
}

namespace {

bool IsBlank(QChar c, QChar separator) { return c != separator && (c == u' ' || c == u'\t'); }

// One number of a time text: blanks, ASCII digits, blanks. Large numbers saturate, so that
// "99999999999:00" is refused as out of range instead of wrapping into range.
bool ReadField(const QString& text, qsizetype& pos, QChar separator, int& value)
{
    while (pos < text.size() && IsBlank(text[pos], separator))
        ++pos;
    const qsizetype start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        value = std::min(value * 10 + (text[pos].unicode() - u'0'), 100000);
        ++pos;
    }
    if (pos == start)
        return false;
    while (pos < text.size() && IsBlank(text[pos], separator))
        ++pos;
    return true;
}

}  // namespace

TDateTime StrToTime(const QString& text)
{
    const QChar separator = Regional().TimeSeparator;
    const auto refuse = [&text] {
        return EConvertError(QStringLiteral("'%1' n'est pas une heure valide").arg(text));
    };
    int fields[3] = {0, 0, 0};
    int count = 0;
    qsizetype pos = 0;
    for (;;) {
        if (count == 3 || !ReadField(text, pos, separator, fields[count]))
            throw refuse();
        ++count;
        if (pos == text.size())
            break;
        if (text[pos] != separator)
            throw refuse();
        ++pos;
    }
    if (count < 2 || fields[0] > 23 || fields[1] > 59 || fields[2] > 59)
        throw refuse();
    return EncodeTime(static_cast<std::uint16_t>(fields[0]), static_cast<std::uint16_t>(fields[1]),
                      static_cast<std::uint16_t>(fields[2]), 0);
}

namespace {

// Digits and exponent of |value| rounded to 15 significant digits, as 0.d1d2... x 10^exponent,
// trailing zeros dropped. value must be finite and non-zero.
void SignificantDigits(double value, std::string& digits, int& exponent)
{
    char buf[64];
    // Scientific with 14 decimals is d.dddddddddddddde±x: 15 significant digits, correctly
    // rounded, and no locale involved.
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    digits.clear();
    for (char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string_view exp = text.substr(e + 1);
    if (!exp.empty() && exp.front() == '+')
        exp.remove_prefix(1);
    int x = 0;
    std::from_chars(exp.data(), exp.data() + exp.size(), x);
    exponent = x + 1;
}

}  // namespace

QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0.0)  // negative zero too
        return QStringLiteral("0");

    std::string digits;
    int e = 0;
    SignificantDigits(value, digits, e);
    const QChar point = Regional().DecimalSeparator;
    const auto n = static_cast<int>(digits.size());

    QString out;
    if (value < 0)
        out += u'-';
    if (e >= -3 && e <= 15) {
        if (e <= 0) {
            out += u'0';
            out += point;
            out += QString(-e, u'0');
            out += QString::fromLatin1(digits.data(), n);
        } else {
            out += QString::fromLatin1(digits.data(), std::min(n, e));
            if (n < e)
                out += QString(e - n, u'0');
            if (n > e) {
                out += point;
                out += QString::fromLatin1(digits.data() + e, n - e);
            }
        }
    } else {
        out += QChar::fromLatin1(digits[0]);
        if (n > 1) {
            out += point;
            out += QString::fromLatin1(digits.data() + 1, n - 1);
        }
        out += u'E';
        out += QString::number(e - 1);  // QString::number is not locale-aware
    }
    return out;
}

}  // namespace platform

namespace platform {

namespace {

QString Padded(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

}  // namespace

QString TimeToStr(TDateTime t)
{
    std::uint16_t h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(t, h, m, s, ms);
    const QString format = Regional().LongTimeFormat;
    const bool twelveHour = format.contains(u'a', Qt::CaseInsensitive);
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (c == u'\'') {
            if (run >= 2) {  // '' is a quote mark
                out += QString(run / 2, u'\'');
                i += run - run % 2;
                continue;
            }
            const qsizetype end = format.indexOf(u'\'', i + 1);
            out += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        const int width = static_cast<int>(std::min<qsizetype>(run, 2));
        if (c == u'h') {
            const int h12 = twelveHour ? (h % 12 == 0 ? 12 : h % 12) : h;
            out += Padded(h12, width);
        } else if (c == u'H') {
            out += Padded(h, width);
        } else if (c == u'm') {
            out += Padded(m, width);
        } else if (c == u's') {
            out += Padded(s, width);
        } else if (c == u'A' || c == u'a') {
            if (i + 1 < format.size() && (format[i + 1] == u'P' || format[i + 1] == u'p'))
                run = 2;
            const QString ap = h < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            out += c == u'a' ? ap.toLower() : ap;
        } else if (c == u'z') {
            // shown to the second: the fraction goes, with its separator
            if (!out.isEmpty() && (out.back() == u'.' || out.back() == u','))
                out.chop(1);
        } else if (c == u't') {
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
        } else {
            out += QString(run, c);
        }
        i += run;
    }
    return out.trimmed();
}

}  // namespace platform
