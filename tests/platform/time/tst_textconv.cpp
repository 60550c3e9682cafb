// Reading times from text and writing numbers as text, under both regional separators.
#include "platform/errors.h"
#include "platform/time/regional.h"
#include "platform/time/timevalue.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

using namespace platform;

namespace {

// Checks StrToTime() and FloatToStr(), whose results depend on the regional settings in force. The
// table-driven tests therefore install a ScopedRegional, built by the helper here, before each
// call, and it goes away when the row ends. Tests that install none rely on the guard held as a
// member of the test object. The last test also switches the C library's numeric locale, which
// belongs to the whole process, and sets it back to "C" before it compares anything.
RegionalSettings Separators(QChar time, QChar decimal)
{
    RegionalSettings settings;
    settings.TimeSeparator = time;
    settings.DecimalSeparator = decimal;
    return settings;
}

}  // namespace

// Qt Test pairs each slot with the one of the same name ending in _data, and runs it once for
// every row added there.
class TstTextConv : public QObject {
    Q_OBJECT

private slots:
    void strToTime_data();
    void strToTime();
    void strToTimeRefuses_data();
    void strToTimeRefuses();

    void floatToStr_data();
    void floatToStr();
    void floatToStrNotFinite();
    void floatToStrIgnoresTheCLocale();

private:
    // Rows that name no separator get these.
    const ScopedRegional standard_{Separators(u':', u'.')};
};

void TstTextConv::strToTime_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    // Seconds since midnight: 07:30:00 is 7 * 3600 + 30 * 60 = 27000.
    QTest::addColumn<int>("seconds");
    QTest::addRow("07:30:00") << QChar(u':') << "07:30:00" << 27000;
    QTest::addRow("midnight") << QChar(u':') << "00:00:00" << 0;
    QTest::addRow("noon") << QChar(u':') << "12:00:00" << 43200;
    QTest::addRow("last second") << QChar(u':') << "23:59:59" << 86399;
    QTest::addRow("h:m without seconds") << QChar(u':') << "7:30" << 27000;
    QTest::addRow("one digit each") << QChar(u':') << "1:2:3" << 3723;
    QTest::addRow("leading zeros") << QChar(u':') << "007:05:09" << 25509;
    QTest::addRow("blanks around numbers") << QChar(u':') << " 7 : 30 :\t15 " << 27015;
    QTest::addRow("'.' separator") << QChar(u'.') << "07.30.00" << 27000;
    QTest::addRow("'.' without seconds") << QChar(u'.') << "23.59" << 86340;
    QTest::addRow("'h' separator") << QChar(u'h') << "07h30h15" << 27015;
    // Here the blank is the separator, although blanks around numbers are otherwise skipped; it
    // must still count as one.
    QTest::addRow("blank separator") << QChar(u' ') << "07 30 15" << 27015;
}

void TstTextConv::strToTime()
{
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const ScopedRegional inForce(Separators(separator, u'.'));
    // A time is a fraction of a day, so 27000 s is expected as 0.3125.
    QCOMPARE(StrToTime(text), seconds / 86400.0);
}

// The rows cover values out of range, a wrong number of fields, stray characters and a separator
// other than the one in force. Hours stop at 23, minutes and seconds at 59.
void TstTextConv::strToTimeRefuses_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addRow("24:00:00") << QChar(u':') << "24:00:00";
    QTest::addRow("12:60:00") << QChar(u':') << "12:60:00";
    QTest::addRow("12:00:60") << QChar(u':') << "12:00:60";
    QTest::addRow("99:99") << QChar(u':') << "99:99";
    QTest::addRow("empty") << QChar(u':') << "";
    QTest::addRow("blanks only") << QChar(u':') << "   ";
    QTest::addRow("abc") << QChar(u':') << "abc";
    QTest::addRow("hours only") << QChar(u':') << "12";
    QTest::addRow("trailing separator") << QChar(u':') << "12:30:";
    QTest::addRow("empty field") << QChar(u':') << "12::30";
    QTest::addRow("four fields") << QChar(u':') << "12:30:00:00";
    QTest::addRow("junk after") << QChar(u':') << "12:30:00x";
    // Blanks may stand around a number but not split it: this must not be read as 12:30.
    QTest::addRow("blank inside a number") << QChar(u':') << "1 2:30";
    QTest::addRow("sign") << QChar(u':') << "-1:30";
    QTest::addRow("fraction of a second") << QChar(u':') << "12:30:00.5";
    // 4294967296 is 2 to the power 32. Kept in 32 bits it would become 0 and pass for midnight.
    QTest::addRow("huge hours do not wrap") << QChar(u':') << "4294967296:00";
    // Arabic-Indic digits spelling 12:30. Unicode counts them as decimal digits, but only ASCII
    // digits are accepted.
    QTest::addRow("non-ASCII digits")
        << QChar(u':') << QString::fromUtf8("\u0661\u0662:\u0663\u0660");
    QTest::addRow("':' when the separator is '.'") << QChar(u'.') << "07:30:00";
    QTest::addRow("'.' separator, 24 h") << QChar(u'.') << "24.00.00";
    QTest::addRow("'h' separator, 60 min") << QChar(u'h') << "12h60h00";
}

void TstTextConv::strToTimeRefuses()
{
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    const ScopedRegional inForce(Separators(separator, u'.'));
    try {
        StrToTime(text);
        // Reached only when StrToTime() returns instead of throwing.
        QFAIL("no error");
    } catch (const EConvertError& e) {
        // The message quotes the text exactly as given, blanks included, and an empty text gives
        // empty quotes.
        QCOMPARE(e.Message(), QStringLiteral("'%1' n'est pas une heure valide").arg(text));
    }
}

void TstTextConv::floatToStr_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");  // written with '.', changed for ','

    struct Row {
        const char* name;
        double value;
        const char* text;
    };
    // At most 15 significant digits are kept and trailing zeros dropped. E is the number of digits
    // before the point: 999999999999999 has E = 15 and stays fixed, 1e15 has E = 16 and turns
    // scientific. The choice follows rounding, so 999999999999999.9 becomes 1E15. At the small
    // end, 0.0001 is the last fixed value. Exponents carry no plus sign and no padding.
    const Row rows[] = {
        {"30 s", 30.0 / 86400, "0.000347222222222222"},
        {"1 s", 1.0 / 86400, "1.15740740740741E-5"},
        {"10 s", 10.0 / 86400, "0.000115740740740741"},
        {"25 s", 25.0 / 86400, "0.000289351851851852"},
        {"15 s", 15.0 / 86400, "0.000173611111111111"},
        {"0.5 s", 0.5 / 86400, "5.78703703703704E-6"},
        {"8.64 s is the first fixed one", 0.0001, "0.0001"},
        {"just below 0.0001", 0.0000999, "9.99E-5"},
        {"zero", 0.0, "0"},
        {"negative zero", -0.0, "0"},
        {"negative", -12.5, "-12.5"},
        {"negative scientific", -1.0 / 86400, "-1.15740740740741E-5"},
        {"1e20", 1e20, "1E20"},
        {"18 digits", 123456789012345678.0, "1.23456789012346E17"},
        {"0.001", 0.001, "0.001"},
        {"12.5", 12.5, "12.5"},
        {"100", 100.0, "100"},
        {"one", 1.0, "1"},
        {"1e14 fixed, zeros completed", 1e14, "100000000000000"},
        {"15 nines, E = 15, fixed", 999999999999999.0, "999999999999999"},
        {"1e15 has E = 16, scientific", 1e15, "1E15"},
        {"rounding carries into E = 16", 999999999999999.9, "1E15"},
        {"a third", 1.0 / 3, "0.333333333333333"},
        {"two thirds rounded up", 2.0 / 3, "0.666666666666667"},
        {"noise dropped", 0.1 + 0.2, "0.3"},
        {"digits on both sides", 123456.789, "123456.789"},
        {"largest", std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    };
    // Every row is tried with both separators. Texts without a point, such as 1E20, must come out
    // the same under each.
    for (QChar sep : {QChar(u'.'), QChar(u',')}) {
        for (const Row& row : rows) {
            QString text = QString::fromLatin1(row.text);
            text.replace(u'.', sep);
            // The separator is part of the row's name, so that the two runs of one value can be
            // told apart in the results.
            QTest::addRow("%s, '%c'", row.name, sep.toLatin1()) << sep << row.value << text;
        }
    }
}

void TstTextConv::floatToStr()
{
    QFETCH(QChar, separator);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // Only the decimal separator varies; the time separator has no part in the expected text.
    const ScopedRegional inForce(Separators(u':', separator));
    QCOMPARE(FloatToStr(value), expected);
}

void TstTextConv::floatToStrNotFinite()
{
    // Not reachable from recorded times; the text only has to be recognisable.
    QCOMPARE(FloatToStr(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
    QCOMPARE(FloatToStr(std::numeric_limits<double>::infinity()), QStringLiteral("INF"));
    QCOMPARE(FloatToStr(-std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
}

namespace {

// Tries the names in turn and leaves the first one that works in force, so a successful call
// changes the whole process. A name that setlocale() refuses changes nothing. Returns null if none
// is available.
const char* SetCommaLocale()
{
    for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8", "de_DE.UTF-8", "fr_FR", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name))
            return name;
    return nullptr;
}

}  // namespace

// Shows that the decimal sign comes from the regional settings and not from LC_NUMERIC. It needs a
// C locale with a decimal comma: an installed one if possible, otherwise one built in a temporary
// directory, and failing both the test is skipped.
void TstTextConv::floatToStrIgnoresTheCLocale()
{
    const char* chosen = SetCommaLocale();
    // Machines often carry no compiled locale but the definitions to build one.
    QTemporaryDir dir;
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (!chosen && dir.isValid() && !localedef.isEmpty() &&
        QFile::exists(QStringLiteral("/usr/share/i18n/locales/fr_FR"))) {
        // Waits for the tool and returns its exit code, or a negative value if it could not start
        // or crashed; anything but 0 leads to the skip below.
        const int rc = QProcess::execute(
            localedef, {QStringLiteral("-i"), QStringLiteral("fr_FR"), QStringLiteral("-f"),
                        QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("fr_FR.UTF-8"))});
        if (rc == 0) {
            // Makes setlocale() look in the temporary directory. It is needed only during that
            // call and is removed right after, so later lookups use the usual places.
            qputenv("LOCPATH", QFile::encodeName(dir.path()));
            chosen = SetCommaLocale();
            qunsetenv("LOCPATH");
        }
    }
    if (!chosen)
        QSKIP("no C locale with a decimal comma is installed or can be built (fr_FR, de_DE)");
    // Printing through the C library proves that the comma is active; without this, a locale that
    // had no effect would let the test pass for nothing.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    const std::string printed = buf;
    const QString text = FloatToStr(12.5);
    const QString scientific = FloatToStr(1.0 / 86400);
    // The results are already held in locals. Restoring comes before the comparisons because a
    // failed QCOMPARE leaves the function at once, and the comma locale would then stay in force
    // for whatever runs next.
    std::setlocale(LC_NUMERIC, "C");
    QCOMPARE(printed, std::string("0,5"));  // the locale is really in force
    // The point comes from the member guard's settings. One fixed and one scientific value are
    // checked, so both ways of writing are covered.
    QCOMPARE(text, QStringLiteral("12.5"));
    QCOMPARE(scientific, QStringLiteral("1.15740740740741E-5"));
}

QTEST_GUILESS_MAIN(TstTextConv)
#include "tst_textconv.moc"
