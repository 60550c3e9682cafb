// What a screen reader gets of the time display: the time in words, the hundredths apart.
// When it is told of them needs a live accessibility bus: tests/mainwin/tst_accessible_atspi.
#include "display/affiche.h"

#include <QAccessible>
#include <QTest>

// Checks the wording first, through static calls on plain strings, then that a real display hands
// the same words to Qt's accessibility interface.
class TestLecture : public QObject {
    Q_OBJECT
private slots:
    // The fields come as the two-character texts of the labels, and the words drop the leading
    // zero: "02" is said as 2.
    void inWords_data()
    {
        QTest::addColumn<QString>("h");
        QTest::addColumn<QString>("m");
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("words");
        QTest::addRow("all three") << "01"
                                   << "02"
                                   << "05"
                                   << "1 heure 2 minutes 5 secondes";
        // Zero parts are left out, but a time of all zeros must still say something, so the
        // seconds stay. French takes the singular for 0.
        QTest::addRow("zero") << "00"
                              << "00"
                              << "00"
                              << "0 seconde";
        QTest::addRow("one second, singular") << "00"
                                              << "00"
                                              << "01"
                                              << "1 seconde";
        QTest::addRow("zero minutes left out") << "02"
                                               << "00"
                                               << "30"
                                               << "2 heures 30 secondes";
        // The seconds are left out too when they are zero and a larger part is there to be said.
        QTest::addRow("whole hour") << "01"
                                    << "00"
                                    << "00"
                                    << "1 heure";
        QTest::addRow("whole minutes") << "00"
                                       << "59"
                                       << "00"
                                       << "59 minutes";
        QTest::addRow("largest") << "23"
                                 << "59"
                                 << "59"
                                 << "23 heures 59 minutes 59 secondes";
        // "--" cannot be read as a number, so it is neither dropped like a zero nor changed, and
        // its noun is plural.
        QTest::addRow("no number said as it stands") << "00"
                                                     << "00"
                                                     << "--"
                                                     << "-- secondes";
    }
    void inWords()
    {
        QFETCH(QString, h);
        QFETCH(QString, m);
        QFETCH(QString, s);
        QFETCH(QString, words);
        QCOMPARE(LectureHeure::EnMots(h, m, s), words);
    }

    // The three rows cover the agreement of the noun: singular for 0 and 1, plural beyond. The
    // leading zero goes here as well.
    void hundredths_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("words");
        QTest::addRow("zero") << "00"
                              << "0 centième";
        QTest::addRow("one") << "01"
                             << "1 centième";
        QTest::addRow("many") << "37"
                              << "37 centièmes";
    }
    void hundredths()
    {
        QFETCH(QString, field);
        QFETCH(QString, words);
        QCOMPARE(LectureHeure::Centiemes(field), words);
    }

    // The object reads what the labels show, fresh and after setting.
    void readsTheDisplay()
    {
        TLabelHeure display;
        // Heure and Csec are still empty strings at this point while the labels show "00", so
        // these words come from the labels.
        QCOMPARE(display.Lecture().Nom(), QStringLiteral("0 seconde"));
        QCOMPARE(display.Lecture().Description(), QStringLiteral("0 centième"));
        display.SetHeure(QStringLiteral("01"));
        display.SetMin(QStringLiteral("02"));
        display.SetSec(QStringLiteral("05"));
        display.SetCsec(QStringLiteral("37"));
        // Asks the way an assistive tool's request reaches the widget, through Qt. The interface
        // belongs to Qt's accessibility cache, so the test does not delete it.
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(&display);
        QVERIFY(object);
        // The time is the name and the hundredths are the description, so the fast-changing part
        // stays out of the name.
        QCOMPARE(object->text(QAccessible::Name), QStringLiteral("1 heure 2 minutes 5 secondes"));
        QCOMPARE(object->text(QAccessible::Description), QStringLiteral("37 centièmes"));
        // The seven labels are not its children: nothing is inside.
        QCOMPARE(object->childCount(), 0);
    }
};

QTEST_MAIN(TestLecture)
#include "tst_lecture.moc"
