// Regional settings: what the process locale gives, and replacing them.
//
// QLocale::system() is fixed for the life of a process, so each locale is read by a child
// run of this same program (TST_REGIONAL_PRINT=1) started with that locale's environment.
#include "platform/time/regional.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace platform;

// Checks the regional settings shared by the whole process: their first reading, their
// replacement, the nesting of guards and the values taken from various locales. The program has
// two modes, chosen in main(): normally it runs the tests, while a child started by
// readFromLocale() prints its settings as one tab-separated line and exits. Tests that change the
// shared settings put the defaults back at the end.
class TstRegional : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared here, not the order of their definitions, so
    // this one has to stay at the top.
    void firstUseReadsTheLocale();
    void defaults();
    void setRegionalReplaces();
    void guardsPutBackWhatWasInForce();
    void readFromLocale_data();
    void readFromLocale();
};

// Must run first: nothing has set the settings yet in this process (LC_ALL=C.UTF-8).
void TstRegional::firstUseReadsTheLocale()
{
    QCOMPARE(Regional().TimeSeparator, QChar(u':'));
    QCOMPARE(Regional().DecimalSeparator, QChar(u'.'));
    // The defaults say "hh:mm:ss"; the C locale's own long format shows it was read.
    QCOMPARE(Regional().LongTimeFormat, QLocale::c().timeFormat(QLocale::LongFormat));
    QVERIFY(Regional().LongTimeFormat != QStringLiteral("hh:mm:ss"));
}

// A settings object built by hand holds fixed values and does not consult the locale.
void TstRegional::defaults()
{
    const RegionalSettings none;
    QCOMPARE(none.TimeSeparator, QChar(u':'));
    QCOMPARE(none.DecimalSeparator, QChar(u'.'));
    QCOMPARE(none.LongTimeFormat, QStringLiteral("hh:mm:ss"));
}

void TstRegional::setRegionalReplaces()
{
    // All three values differ from the defaults, so a field that was not replaced would show.
    RegionalSettings settings;
    settings.TimeSeparator = u'h';
    settings.DecimalSeparator = u',';
    settings.LongTimeFormat = QStringLiteral("HH'h'mm");
    SetRegional(settings);
    QCOMPARE(Regional().TimeSeparator, QChar(u'h'));
    QCOMPARE(Regional().DecimalSeparator, QChar(u','));
    QCOMPARE(Regional().LongTimeFormat, QStringLiteral("HH'h'mm"));

    // This brings back the fixed defaults, not what the locale gave at first use.
    SetRegional(RegionalSettings{});
    QCOMPARE(Regional().TimeSeparator, QChar(u':'));
    QCOMPARE(Regional().DecimalSeparator, QChar(u'.'));
    QCOMPARE(Regional().LongTimeFormat, QStringLiteral("hh:mm:ss"));
}

void TstRegional::guardsPutBackWhatWasInForce()
{
    const auto separator = [](QChar c) {
        RegionalSettings s;
        s.TimeSeparator = c;
        return s;
    };
    SetRegional(separator(u'a'));
    {
        // Each guard restores what it found, not the defaults: the inner one goes back to 'b', the
        // outer one to the 'a' set without a guard.
        const ScopedRegional outer(separator(u'b'));
        QCOMPARE(Regional().TimeSeparator, QChar(u'b'));
        {
            const ScopedRegional inner(separator(u'c'));
            QCOMPARE(Regional().TimeSeparator, QChar(u'c'));
        }
        QCOMPARE(Regional().TimeSeparator, QChar(u'b'));
    }
    QCOMPARE(Regional().TimeSeparator, QChar(u'a'));
    SetRegional(RegionalSettings{});
}

void TstRegional::readFromLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QChar>("timeSeparator");
    QTest::addColumn<QChar>("decimal");
    QTest::addRow("C") << "C.UTF-8" << QChar(u':') << QChar(u'.');
    QTest::addRow("en_US, AM/PM after the seconds") << "en_US.UTF-8" << QChar(u':') << QChar(u'.');
    QTest::addRow("de_DE, decimal comma") << "de_DE.UTF-8" << QChar(u':') << QChar(u',');
    QTest::addRow("fi_FI, dots in the time") << "fi_FI.UTF-8" << QChar(u'.') << QChar(u',');
    QTest::addRow("da_DK") << "da_DK.UTF-8" << QChar(u'.') << QChar(u',');
    QTest::addRow("fr_CA, quoted h after a blank") << "fr_CA.UTF-8" << QChar(u'h') << QChar(u',');
    QTest::addRow("zh_CN, zone before the hours") << "zh_CN.UTF-8" << QChar(u':') << QChar(u'.');
    // U+C2DC is the Hangul syllable written after the hour, so the separator may lie outside
    // Latin-1.
    QTest::addRow("ko_KR, a letter as separator") << "ko_KR.UTF-8" << QChar(0xC2DC) << QChar(u'.');
    QTest::addRow("ar_EG, Arabic decimal separator")
        << "ar_EG.UTF-8" << QChar(u':') << QChar(0x066B);
}

void TstRegional::readFromLocale()
{
    QFETCH(QString, locale);
    QFETCH(QChar, timeSeparator);
    QFETCH(QChar, decimal);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that the caller's own settings cannot mix with the locale under test. LANGUAGE
    // matters most, as LC_ALL does not override it.
    for (const char* name : {"LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("TST_REGIONAL_PRINT"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // False if the child could not start or is still running after 10 s.
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList fields = QString::fromUtf8(child.readAllStandardOutput()).split(u'\t');
    // The order is time separator, decimal separator, long format, as main() writes them. No
    // newline is printed, so the last field can be compared as it is.
    QCOMPARE(fields.size(), 3);

    QCOMPARE(fields[0], QString(timeSeparator));
    QCOMPARE(fields[1], QString(decimal));
    // The long time format is the locale's own, unchanged.
    const QLocale expected(locale.section(u'.', 0, 0));
    // The expected locale is built from the name before the dot: "fr_CA.UTF-8" gives "fr_CA".
    QCOMPARE(fields[2], expected.timeFormat(QLocale::LongFormat));
}

int main(int argc, char** argv)
{
    // Only the presence of the variable counts, not its value. Returning before any test runs also
    // keeps a child from starting children of its own.
    if (std::getenv("TST_REGIONAL_PRINT")) {
        const RegionalSettings s = ReadRegionalSettings();
        const QString line =
            QString(s.TimeSeparator) + u'\t' + s.DecimalSeparator + u'\t' + s.LongTimeFormat;
        // Written as UTF-8 because separators may be non-ASCII; the parent decodes it the same
        // way.
        std::fputs(line.toUtf8().constData(), stdout);
        return 0;
    }
    // The application object must exist before the tests run, since readFromLocale() asks it for
    // the program's path.
    QCoreApplication app(argc, argv);
    TstRegional test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_regional.moc"
