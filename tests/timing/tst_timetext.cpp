// Text forms of durations and dates.
#include "timing/timetext.h"

#include <QDate>
#include <QTest>

namespace {

// Checks the text forms of times and dates against tables of values, most of them chosen at the
// edges of rounding. A value is a double whose whole part counts days and whose fraction is the
// time of day. DureeStr and SplitTime start from such a value and round twice, first to
// milliseconds and then to hundredths, while HMSStr gets the separate parts and needs only the
// second rounding. Weekday names and dates are tested with fixed rows and with a run through
// several years of Qt's calendar.
constexpr double kCs = 1.0 / 8640000.0;  // one hundredth of a second, in days

double Day(int y, int m, int d)
{
    // The offset makes 1 January of year 1 day number 1, as its Julian day is 1721426.
    return static_cast<double>(QDate(y, m, d).toJulianDay() - 1721425);
}

// The parts are first added up as hundredths and scaled once: At(1, 2, 3, 45) is 372345 hundredths
// of a second.
double At(int h, int m, int s, int cs) { return (((h * 60.0 + m) * 60.0 + s) * 100.0 + cs) * kCs; }

}  // namespace

class TstTimeText : public QObject {
    Q_OBJECT
private slots:
    void dureeStr_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addRow("zero") << 0.0 << QStringLiteral(" 00h 00' 00\" 00  ");
        QTest::addRow("1h 2' 3.45\"") << At(1, 2, 3, 45) << QStringLiteral(" 01h 02' 03\" 45  ");
        QTest::addRow("noon") << 0.5 << QStringLiteral(" 12h 00' 00\" 00  ");
        QTest::addRow("twelve whole days") << 12.0 << QStringLiteral(" 00h 00' 00\" 00  ");
        QTest::addRow("days dropped")
            << 3.0 + At(4, 5, 6, 7) << QStringLiteral(" 04h 05' 06\" 07  ");
        QTest::addRow("last hundredth")
            << At(23, 59, 59, 99) << QStringLiteral(" 23h 59' 59\" 99  ");
        // Adding half a millisecond reaches the next whole day, and whole days are dropped, so
        // midnight is left.
        QTest::addRow("23:59:59.9995 rounds to zero")
            << (86399999.5 / 86400000.0) << QStringLiteral(" 00h 00' 00\" 00  ");
        // Here it is the second rounding that carries: 996 ms become 100 hundredths, the total
        // reaches a full day, and the remainder is zero.
        QTest::addRow("23:59:59.996 carries past 24 h")
            << (86399996.0 / 86400000.0) << QStringLiteral(" 00h 00' 00\" 00  ");
        QTest::addRow("1.996 s carries into seconds")
            << (1996.0 / 86400000.0) << QStringLiteral(" 00h 00' 02\" 00  ");
        QTest::addRow("59.996 s carries into minutes")
            << (59996.0 / 86400000.0) << QStringLiteral(" 00h 01' 00\" 00  ");
        QTest::addRow("0:59:59.995 carries into hours")
            << (3599996.0 / 86400000.0) << QStringLiteral(" 01h 00' 00\" 00  ");
        // The 5 ms lie halfway between 0 and 1 hundredth, and 0 is even, so they are dropped. In
        // the next row 15 ms lie between 1 and 2, and the even 2 is taken.
        QTest::addRow("half hundredth to even, down")
            << (1005.0 / 86400000.0) << QStringLiteral(" 00h 00' 01\" 00  ");
        QTest::addRow("half hundredth to even, up")
            << (1015.0 / 86400000.0) << QStringLiteral(" 00h 00' 01\" 02  ");
        QTest::addRow("17.5 s average") << (17.5 / 86400.0) << QStringLiteral(" 00h 00' 17\" 50  ");
        // The difference of two day fractions need not be exactly ten seconds in binary; rounding
        // to the millisecond absorbs the error.
        QTest::addRow("10 s as a difference")
            << (At(10, 0, 10, 0) - At(10, 0, 0, 0)) << QStringLiteral(" 00h 00' 10\" 00  ");
        // Whole days are taken towards minus infinity, so the fraction left is 86399 / 86400 of a
        // day. In the same way -2.5 lies half a day above -3 and reads as noon.
        QTest::addRow("minus one second wraps to the day before")
            << (-1.0 / 86400.0) << QStringLiteral(" 23h 59' 59\" 00  ");
        // The half millisecond added for rounding makes this positive, so it does not wrap to the
        // end of the day before.
        QTest::addRow("minus a trace is zero") << -1e-20 << QStringLiteral(" 00h 00' 00\" 00  ");
        QTest::addRow("minus two days and a half") << -2.5 << QStringLiteral(" 12h 00' 00\" 00  ");
        // Values that are not finite have no time of day and read as midnight.
        QTest::addRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << QStringLiteral(" 00h 00' 00\" 00  ");
        QTest::addRow("infinite") << std::numeric_limits<double>::infinity()
                                  << QStringLiteral(" 00h 00' 00\" 00  ");
    }
    void dureeStr()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(DureeStr(value), text);
        // The width is fixed for every value, since each field has two digits and the hours stay
        // below 24.
        QCOMPARE(DureeStr(value).size(), 17);
    }

    void splitMatchesDureeStr()
    {
        // The tick builds tempsStr from these fields; it must equal DureeStr.
        for (double v : {0.0, At(1, 2, 3, 45), 12.0, 1996.0 / 86400000.0, -0.25, 0.999999999}) {
            // -0.25 stands for 18:00 of the day before, and 0.999999999 is less than half a
            // millisecond short of midnight, so it rounds up to zero.
            const HmsFields f = SplitTime(v);
            // The layout is spelled out here and not taken from HmsText, so a change to the
            // separators there is noticed.
            const QString joined = QLatin1Char(' ') + f.Heure + QLatin1String("h ") + f.Min +
                                   QLatin1String("' ") + f.Sec + QLatin1String("\" ") + f.CSec +
                                   QLatin1String("  ");
            QCOMPARE(joined, DureeStr(v));
        }
    }

    void hmsStr_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("s");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::addRow("example") << 1 << 2 << 3 << 450 << QStringLiteral(" 01h 02' 03\" 45  ");
        QTest::addRow("below ten ms") << 0 << 0 << 0 << 50 << QStringLiteral(" 00h 00' 00\" 05  ");
        QTest::addRow("two-digit parts")
            << 23 << 59 << 59 << 990 << QStringLiteral(" 23h 59' 59\" 99  ");
        // 995 ms are 99 hundredths and a half; 99 is odd, so it goes up to 100 and the carry makes
        // 6 seconds.
        QTest::addRow("995 ms carries")
            << 0 << 0 << 5 << 995 << QStringLiteral(" 00h 00' 06\" 00  ");
        QTest::addRow("end of day carries to zero")
            << 23 << 59 << 59 << 999 << QStringLiteral(" 00h 00' 00\" 00  ");
    }
    void hmsStr()
    {
        QFETCH(int, h);
        QFETCH(int, m);
        QFETCH(int, s);
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(HMSStr(h, m, s, ms), text);
    }

    void nomJour_data()
    {
        QTest::addColumn<double>("date");
        QTest::addColumn<QString>("name");
        // Day numbers are taken modulo 7 with 0 for Sunday, so day 1 gives Monday. This row fixes
        // the starting point for all the others.
        QTest::addRow("day 1 is a Monday") << 1.0 << QStringLiteral("Lundi");
        QTest::addRow("1 January 2000") << Day(2000, 1, 1) << QStringLiteral("Samedi");
        QTest::addRow("29 February 2000") << Day(2000, 2, 29) << QStringLiteral("Mardi");
        QTest::addRow("1 March 1900") << Day(1900, 3, 1) << QStringLiteral("Jeudi");
        QTest::addRow("5 March 1996") << Day(1996, 3, 5) << QStringLiteral("Mardi");
        QTest::addRow("29 February 2024") << Day(2024, 2, 29) << QStringLiteral("Jeudi");
        QTest::addRow("25 December 2026") << Day(2026, 12, 25) << QStringLiteral("Vendredi");
        QTest::addRow("1 January 2027") << Day(2027, 1, 1) << QStringLiteral("Vendredi");
        QTest::addRow("3 January 2027") << Day(2027, 1, 3) << QStringLiteral("Dimanche");
        // The value is about 0.86 s short of midnight, far more than the half millisecond of
        // rounding, so the name must not move on to Monday.
        QTest::addRow("late in the day") << Day(2027, 1, 3) + 0.99999 << QStringLiteral("Dimanche");
        QTest::addRow("31 December 9999") << Day(9999, 12, 31) << QStringLiteral("Vendredi");
        QTest::addRow("not a date") << std::numeric_limits<double>::quiet_NaN() << QString();
    }
    void nomJour()
    {
        QFETCH(double, date);
        QFETCH(QString, name);
        QCOMPARE(NomJour(date), name);
    }

    void weekdaysFollowQt()
    {
        // Every day of four years, leap day included, against Qt's own calendar.
        static const char* names[] = {"Lundi",    "Mardi",  "Mercredi", "Jeudi",
                                      "Vendredi", "Samedi", "Dimanche"};
        // The end date is not included, so the last day checked is 31 December 2026.
        for (QDate d(2023, 1, 1); d < QDate(2027, 1, 1); d = d.addDays(1)) {
            const double day = Day(d.year(), d.month(), d.day());
            QCOMPARE(NomJour(day), QString::fromLatin1(names[d.dayOfWeek() - 1]));
            QCOMPARE(JDateStr(day), QStringLiteral(" %1 %2 / %3 / %4")
                                        .arg(QString::fromLatin1(names[d.dayOfWeek() - 1]))
                                        .arg(d.day())
                                        .arg(d.month())
                                        .arg(d.year()));
        }
    }

    void jDateStr_data()
    {
        QTest::addColumn<double>("date");
        QTest::addColumn<QString>("text");
        QTest::addRow("5 March 1996") << Day(1996, 3, 5) << QStringLiteral(" Mardi 5 / 3 / 1996");
        QTest::addRow("leap day") << Day(2024, 2, 29) << QStringLiteral(" Jeudi 29 / 2 / 2024");
        // Three quarters of a day is 18:00; the time must neither show in the text nor move the
        // date.
        QTest::addRow("with a time of day")
            << Day(2026, 12, 22) + 0.75 << QStringLiteral(" Mardi 22 / 12 / 2026");
        // Day, month and year are written without leading zeros, even for a year of one digit.
        QTest::addRow("day 1") << 1.0 << QStringLiteral(" Lundi 1 / 1 / 1");
    }
    void jDateStr()
    {
        QFETCH(double, date);
        QFETCH(QString, text);
        QCOMPARE(JDateStr(date), text);
    }
};

QTEST_GUILESS_MAIN(TstTimeText)
#include "tst_timetext.moc"
