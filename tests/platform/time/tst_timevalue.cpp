// Time values: rounding, splitting into parts, building from parts.
#include "platform/errors.h"
#include "platform/time/timevalue.h"

#include <QDate>
#include <QTest>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

// Days of QDate's Julian count before day 1 (1 January of year 1).
constexpr qint64 kJulianOfDayZero = 1721425;

// Whole milliseconds as a fraction of a day of 86400000 ms: 43200000 gives 0.5, which is noon.
double Ms(qint64 ms) { return static_cast<double>(ms) / 86400000.0; }

}  // namespace

// Pins down the number format behind the time values: the whole part counts days from 1 January of
// year 1 as day 1, the fraction is the time of day. Qt Test fills a table from the slot ending in
// _data and then runs its partner once per row, so the paired names have to stay in step.
class TstTimeValue : public QObject {
    Q_OBJECT

private slots:
    void nearest_data();
    void nearest();
    void nearestRefuses_data();
    void nearestRefuses();

    void decodeTime_data();
    void decodeTime();
    void decodeTimeGivesBackEveryMillisecond();

    void decodeDate_data();
    void decodeDate();
    void decodeDateMatchesTheCalendar();
    void weekdayFollowsFromTheDayNumber();

    void encodeTime();
    void encodeTimeRefuses_data();
    void encodeTimeRefuses();
    void encodeDateRefuses_data();
    void encodeDateRefuses();
};

void TstTimeValue::nearest_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    QTest::addRow("2.5 to even 2") << 2.5 << 2;
    QTest::addRow("3.5 to even 4") << 3.5 << 4;
    QTest::addRow("-2.5 to even -2") << -2.5 << -2;
    QTest::addRow("-3.5 to even -4") << -3.5 << -4;
    QTest::addRow("0.5 to 0") << 0.5 << 0;
    QTest::addRow("33.5 to 34") << 33.5 << 34;
    QTest::addRow("17.5 to 18") << 17.5 << 18;
    // This is the last double below 0.5. Adding 0.5 and cutting off the fraction would give 1,
    // because the sum itself rounds up to 1.0.
    QTest::addRow("largest below a half") << 0.49999999999999994 << 0;
    QTest::addRow("negative largest below a half") << -0.49999999999999994 << 0;
    QTest::addRow("2.51 up") << 2.51 << 3;
    QTest::addRow("2.49 down") << 2.49 << 2;
    QTest::addRow("-2.51 down") << -2.51 << -3;
    QTest::addRow("tiny") << 1e-300 << 0;
    QTest::addRow("int32 max") << 2147483647.0 << std::numeric_limits<std::int32_t>::max();
    QTest::addRow("just above int32 max rounds back")
        << 2147483647.4 << std::numeric_limits<std::int32_t>::max();
    QTest::addRow("int32 min") << -2147483648.0 << std::numeric_limits<std::int32_t>::min();
    // The input lies below the int32 range, yet its even neighbour -2147483648 is inside it. The
    // range therefore has to be judged on the rounded result, not on the input.
    QTest::addRow("half below int32 min goes to even")
        << -2147483648.5 << std::numeric_limits<std::int32_t>::min();
}

void TstTimeValue::nearest()
{
    QFETCH(double, x);
    QFETCH(int, expected);
    QCOMPARE(Nearest(x), expected);
}

void TstTimeValue::nearestRefuses_data()
{
    QTest::addColumn<double>("x");
    QTest::addRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::addRow("+inf") << std::numeric_limits<double>::infinity();
    QTest::addRow("-inf") << -std::numeric_limits<double>::infinity();
    QTest::addRow("2^31") << 2147483648.0;
    // The two neighbours are 2147483647, which is odd, and 2147483648, which is even. The tie goes
    // to the even one and so leaves the int32 range, while 2147483647.4 is still accepted.
    QTest::addRow("half above int32 max goes to 2^31") << 2147483647.5;
    QTest::addRow("below int32 min") << -2147483649.0;
    QTest::addRow("huge") << 1e300;
}

void TstTimeValue::nearestRefuses()
{
    QFETCH(double, x);
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, Nearest(x));
}

void TstTimeValue::decodeTime_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("sec");
    QTest::addColumn<int>("msec");
    QTest::addRow("zero") << 0.0 << 0 << 0 << 0 << 0;
    QTest::addRow("noon") << 0.5 << 12 << 0 << 0 << 0;
    QTest::addRow("07:30") << 0.3125 << 7 << 30 << 0 << 0;
    QTest::addRow("1 s") << 1.0 / 86400 << 0 << 0 << 1 << 0;
    QTest::addRow("01:02:03.450") << Ms(3723450) << 1 << 2 << 3 << 450;
    QTest::addRow("last ms of the day") << Ms(86399999) << 23 << 59 << 59 << 999;
    QTest::addRow("twelve whole days dropped") << 12.0 << 0 << 0 << 0 << 0;
    QTest::addRow("date and time") << 730120.75 << 18 << 0 << 0 << 0;
    QTest::addRow("0.9 ms is truncated") << 0.5 + 0.9 / 86400000 << 12 << 0 << 0 << 0;
    // Half a day is 43200000 ms, so this is 43199999.9 ms and is cut to 43199999, or 11:59:59.999.
    // Any allowance for rounding noise must stay below 0.1 ms to keep this row.
    QTest::addRow("0.1 ms short of noon") << 0.5 - 0.1 / 86400000 << 11 << 59 << 59 << 999;
    QTest::addRow("a hair below a day") << 1.0 - 1e-12 << 23 << 59 << 59 << 999;
    // The time of day is measured forward from the midnight before, also for negative values:
    // -0.25 lies 0.75 of a day after day -1, which is 18:00.
    QTest::addRow("negative: a quarter before midnight") << -0.25 << 18 << 0 << 0 << 0;
    QTest::addRow("negative: one and a half days") << -1.5 << 12 << 0 << 0 << 0;
    // Adding a whole day to -1e-20 gives exactly 1.0 in a double, which would split as 24:00. The
    // result has to stay on the last millisecond of the day instead.
    QTest::addRow("negative tiny is just before midnight") << -1e-20 << 23 << 59 << 59 << 999;
    // Values with no usable time of day give four zeros and no exception, unlike Nearest, which
    // throws for NaN and the infinities.
    QTest::addRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0 << 0 << 0 << 0;
    QTest::addRow("+inf") << std::numeric_limits<double>::infinity() << 0 << 0 << 0 << 0;
    QTest::addRow("-inf") << -std::numeric_limits<double>::infinity() << 0 << 0 << 0 << 0;
    QTest::addRow("huge") << 1e300 << 0 << 0 << 0 << 0;
}

void TstTimeValue::decodeTime()
{
    QFETCH(double, t);
    QFETCH(int, hour);
    QFETCH(int, min);
    QFETCH(int, sec);
    QFETCH(int, msec);
    // The start values match no row's expected parts, so an output that DecodeTime leaves
    // unwritten makes the comparison fail.
    std::uint16_t h = 99, m = 99, s = 99, ms = 9999;
    DecodeTime(t, h, m, s, ms);
    QCOMPARE(h, hour);
    QCOMPARE(m, min);
    QCOMPARE(s, sec);
    QCOMPARE(ms, msec);
}

// A value made from whole milliseconds, or from the clock's hundredths, must split back into
// exactly those parts: truncation must not lose a millisecond to rounding noise.
void TstTimeValue::decodeTimeGivesBackEveryMillisecond()
{
    std::uint16_t h, m, s, ms;
    // A day has 8640000 hundredths of a second, and each must come back as ten times its count in
    // milliseconds.
    for (qint64 cs = 0; cs < 8640000; ++cs) {
        DecodeTime(static_cast<double>(cs) / 8640000.0, h, m, s, ms);
        const qint64 got = ((h * 60LL + m) * 60 + s) * 1000 + ms;
        if (got != cs * 10)
            QFAIL(qPrintable(QStringLiteral("%1 cs decodes as %2 ms").arg(cs).arg(got)));
    }
    // Every millisecond of the first and the last minute, through EncodeTime, alone and on
    // a date (where the value carries fewer bits for the time of day).
    for (int base : {0, 86340000}) {
        for (int i = 0; i < 60000; ++i) {
            const int n = base + i;
            // Splits n into clock parts: 86399999 gives 23 h, then 1439 % 60 = 59 min, 86399 % 60
            // = 59 s and 999 ms.
            const TDateTime t = EncodeTime(n / 3600000, n / 60000 % 60, n / 1000 % 60, n % 1000);
            // Near 738945 neighbouring doubles are 2^-33 of a day apart, about 0.01 ms. The sum
            // can thus fall slightly short of the whole millisecond, and bare truncation would
            // then give n - 1.
            for (double day : {0.0, 738945.0}) {
                DecodeTime(day + t, h, m, s, ms);
                const qint64 got = ((h * 60LL + m) * 60 + s) * 1000 + ms;
                if (got != n)
                    QFAIL(qPrintable(
                        QStringLiteral("%1 ms on day %2 decodes as %3").arg(n).arg(day).arg(got)));
            }
        }
    }
}

void TstTimeValue::decodeDate_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addRow("day 1") << 1.0 << 1 << 1 << 1;
    QTest::addRow("day 1, evening") << 1.9 << 1 << 1 << 1;
    QTest::addRow("end of year 1") << 365.0 << 1 << 12 << 31;
    QTest::addRow("year 2") << 366.0 << 2 << 1 << 1;
    // Three common years make 1095 days, and 31 days of January plus 29 of February lead to 1155.
    QTest::addRow("29 Feb 4") << 1155.0 << 4 << 2 << 29;
    QTest::addRow("1 Mar 100") << 36219.0 << 100 << 3 << 1;
    QTest::addRow("28 Feb 1900") << 693654.0 << 1900 << 2 << 28;
    // 1900 divides by 100 but not by 400, so day 693655 follows 28 February directly as 1 March.
    // The year 2000 rows show the opposite case.
    QTest::addRow("1 Mar 1900, no leap day") << 693655.0 << 1900 << 3 << 1;
    QTest::addRow("5 Mar 1996") << 728723.0 << 1996 << 3 << 5;
    QTest::addRow("1 Jan 2000") << 730120.0 << 2000 << 1 << 1;
    QTest::addRow("29 Feb 2000") << 730179.0 << 2000 << 2 << 29;
    QTest::addRow("1 Mar 2000") << 730180.0 << 2000 << 3 << 1;
    QTest::addRow("31 Dec 2000, leap century") << 730485.0 << 2000 << 12 << 31;
    QTest::addRow("29 Feb 2024") << 738945.0 << 2024 << 2 << 29;
    QTest::addRow("1 Mar 2024") << 738946.0 << 2024 << 3 << 1;
    QTest::addRow("31 Dec 9999") << 3652059.0 << 9999 << 12 << 31;
    QTest::addRow("31 Dec 9999, last instant") << 3652059.999 << 9999 << 12 << 31;
    // Out-of-range days are reported as 0-0-0, not by an exception. The valid range runs from 1.0
    // up to, but not including, 3652060.0.
    QTest::addRow("beyond 9999") << 3652060.0 << 0 << 0 << 0;
    QTest::addRow("below day 1") << 0.5 << 0 << 0 << 0;
    QTest::addRow("zero") << 0.0 << 0 << 0 << 0;
    QTest::addRow("negative") << -5.0 << 0 << 0 << 0;
    QTest::addRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0 << 0 << 0;
    QTest::addRow("+inf") << std::numeric_limits<double>::infinity() << 0 << 0 << 0;
}

void TstTimeValue::decodeDate()
{
    QFETCH(double, t);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    std::uint16_t y = 99, m = 99, d = 99;
    DecodeDate(t, y, m, d);
    QCOMPARE(y, year);
    QCOMPARE(m, month);
    QCOMPARE(d, day);
}

// Every day from 1 January of year 1 to 31 December 9999 against QDate's proleptic
// Gregorian calendar, and back through EncodeDate.
void TstTimeValue::decodeDateMatchesTheCalendar()
{
    std::uint16_t y, m, d;
    for (qint64 n = 1; n <= 3652059; ++n) {
        DecodeDate(static_cast<double>(n), y, m, d);
        // Day 1 becomes Julian day 1721426, which QDate reads as 1 January of year 1.
        const QDate expected = QDate::fromJulianDay(n + kJulianOfDayZero);
        // QFAIL leaves the slot at the first wrong day, and its message is built only then, which
        // keeps the loop over 3652059 days light.
        if (y != expected.year() || m != expected.month() || d != expected.day())
            QFAIL(qPrintable(QStringLiteral("day %1 decodes as %2-%3-%4, not %5")
                                 .arg(n)
                                 .arg(y)
                                 .arg(m)
                                 .arg(d)
                                 .arg(expected.toString(Qt::ISODate))));
        // Whole day numbers of this size are exact in a double, so a plain comparison is enough
        // here.
        if (EncodeDate(y, m, d) != static_cast<double>(n))
            QFAIL(qPrintable(QStringLiteral("day %1 does not encode back").arg(n)));
    }
}

void TstTimeValue::weekdayFollowsFromTheDayNumber()
{
    // Counts Sunday as 1 and Saturday as 7. For 1 January 2000, 730120 % 7 is 6, which gives 7.
    // This holds for positive days only, since % keeps the sign.
    const auto weekday = [](TDateTime t) { return static_cast<qint64>(t) % 7 + 1; };
    QCOMPARE(weekday(EncodeDate(2000, 1, 1)), 7);    // Saturday
    QCOMPARE(weekday(EncodeDate(1, 1, 1)), 2);       // Monday
    QCOMPARE(weekday(EncodeDate(1996, 3, 5)), 3);    // Tuesday
    QCOMPARE(weekday(EncodeDate(2000, 12, 31)), 1);  // Sunday
}

void TstTimeValue::encodeTime()
{
    QCOMPARE(EncodeTime(0, 0, 0, 0), 0.0);
    QCOMPARE(EncodeTime(12, 0, 0, 0), 0.5);
    // 7 h 30 min are 27000000 ms, and 27000000 / 86400000 is exactly 0.3125.
    QCOMPARE(EncodeTime(7, 30, 0, 0), 0.3125);
    QCOMPARE(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
    QCOMPARE(EncodeTime(0, 0, 1, 0), 1.0 / 86400.0);
}

// The first four rows put a single part one past its largest value and leave the others at zero,
// so that part alone must cause the refusal.
void TstTimeValue::encodeTimeRefuses_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("sec");
    QTest::addColumn<int>("msec");
    QTest::addRow("24 h") << 24 << 0 << 0 << 0;
    QTest::addRow("60 min") << 0 << 60 << 0 << 0;
    QTest::addRow("60 s") << 0 << 0 << 60 << 0;
    QTest::addRow("1000 ms") << 0 << 0 << 0 << 1000;
    QTest::addRow("65535 h") << 65535 << 0 << 0 << 0;
}

void TstTimeValue::encodeTimeRefuses()
{
    QFETCH(int, hour);
    QFETCH(int, min);
    QFETCH(int, sec);
    QFETCH(int, msec);
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeTime(hour, min, sec, msec));
}

// Where DecodeDate answers an impossible day with zeros, EncodeDate has to throw. The year limits
// match the decoder's range, 1 to 9999.
void TstTimeValue::encodeDateRefuses_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addRow("29 Feb 1900") << 1900 << 2 << 29;
    QTest::addRow("29 Feb 2023") << 2023 << 2 << 29;
    QTest::addRow("30 Feb 2024") << 2024 << 2 << 30;
    QTest::addRow("31 Apr") << 2024 << 4 << 31;
    QTest::addRow("month 0") << 2024 << 0 << 1;
    QTest::addRow("month 13") << 2024 << 13 << 1;
    QTest::addRow("day 0") << 2024 << 1 << 0;
    QTest::addRow("year 0") << 0 << 1 << 1;
    QTest::addRow("year 10000") << 10000 << 1 << 1;
}

void TstTimeValue::encodeDateRefuses()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeDate(year, month, day));
}

QTEST_GUILESS_MAIN(TstTimeValue)
#include "tst_timevalue.moc"
