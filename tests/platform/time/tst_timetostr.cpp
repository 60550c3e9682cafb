// The time of day in the regional long time format, as the window caption shows it.
#include "platform/time/regional.h"
#include "platform/time/timevalue.h"

#include <QTest>

using namespace platform;

// Checks how TimeToStr reads a long time format: each table row puts its format in force as a
// regional setting, builds the time through EncodeTime and compares the resulting text.
class TstTimeToStr : public QObject {
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
};

void TstTimeToStr::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("s");
    QTest::addColumn<QString>("expected");
    QTest::addRow("24 h padded") << "HH:mm:ss" << 7 << 5 << 9 << "07:05:09";
    QTest::addRow("unpadded fields") << "H:m:s" << 7 << 5 << 9 << "7:5:9";
    QTest::addRow("zone dropped") << "HH:mm:ss t" << 23 << 59 << 59 << "23:59:59";
    QTest::addRow("12 h afternoon") << "h:mm:ss AP" << 13 << 0 << 0 << "1:00:00 PM";
    QTest::addRow("12 h midnight") << "hh:mm:ss ap" << 0 << 30 << 0 << "12:30:00 am";
    // The quoted h is copied as it stands, not read as an hour, and the 3 seconds stay out because
    // the format has no field for them.
    QTest::addRow("quoted literal") << "HH 'h' mm" << 9 << 41 << 3 << "09 h 41";
    QTest::addRow("quote mark") << "HH''mm" << 9 << 41 << 3 << "09'41";
    QTest::addRow("milliseconds left out") << "HH:mm:ss.zzz" << 1 << 2 << 3 << "01:02:03";
}

void TstTimeToStr::formats()
{
    QFETCH(QString, format);
    QFETCH(int, h);
    QFETCH(int, m);
    QFETCH(int, s);
    QFETCH(QString, expected);
    RegionalSettings settings;
    settings.LongTimeFormat = format;
    // TimeToStr gets no format as an argument, so this object has to live until the comparison is
    // done.
    const ScopedRegional inForce(settings);
    QCOMPARE(TimeToStr(EncodeTime(h, m, s, 0)), expected);
}

QTEST_APPLESS_MAIN(TstTimeToStr)
#include "tst_timetostr.moc"
