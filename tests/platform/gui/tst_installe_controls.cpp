// The installer's two platform controls: the gauge and the drive box.
#include "platform/dos/drives.h"
#include "platform/gui/drivecombo.h"
#include "platform/gui/gauge.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Drives the two controls through their public calls and checks the values they return, the pixels
// they paint and the change signals they send. The gauge cases need nothing but a fresh TGauge; a
// data table feeds the range test. The drive box cases depend on the process's current directory,
// so they make temporary directories, move into one, install a drive table over them and then
// build the box. The box lives in an inner block, so it is gone before the saved directory is
// restored and before the table and the temporary directory are destroyed.
class TestControls : public QObject {
    Q_OBJECT
private slots:
    void gaugeTakesOnlyNewValuesInRange_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("after");
        QTest::addRow("in range") << 40 << true << 40;
        // False means "nothing changed" as well as "out of range": 5 is valid, but the gauge
        // already stands there.
        QTest::addRow("same value") << 5 << false << 5;
        QTest::addRow("lowest") << 0 << true << 0;
        QTest::addRow("highest") << 100 << true << 100;
        QTest::addRow("above") << 101 << false << 5;
        QTest::addRow("below") << -1 << false << 5;
        QTest::addRow("far past") << 2147483647 << false << 5;
    }
    void gaugeTakesOnlyNewValuesInRange()
    {
        QFETCH(int, value);
        QFETCH(bool, taken);
        QFETCH(int, after);
        platform::TGauge g;
        // Starting from 5 makes a refusal visible: after 101 the gauge must still read 5, not 100
        // or 0.
        QVERIFY(g.SetProgress(5));
        QCOMPARE(g.SetProgress(value), taken);
        QCOMPARE(g.Progress(), after);
    }

    void gaugePercentInWideRange()
    {
        platform::TGauge g;
        g.SetRange(0, 2000000000);
        QVERIFY(g.SetProgress(1000000000));
        QCOMPARE(g.PercentDone(), 50);  // 100 × progress would overflow 32 bits
    }

    void gaugeDraws()
    {
        platform::TGauge g;
        g.resize(100, 20);
        g.SetColor(Qt::red);
        g.SetForeColor(Qt::green);
        g.SetBackColor(Qt::blue);
        g.SetTextColor(Qt::yellow);
        // Four different colours let one pixel identify the part it belongs to. At half progress
        // the 100-pixel gauge changes colour near x = 50, so x = 3 and x = 96 are well inside the
        // two halves.
        QVERIFY(g.SetProgress(50));
        const QImage img = g.grab().toImage();
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::red));    // border
        QCOMPARE(img.pixelColor(3, 3), QColor(Qt::green));  // done
        QCOMPARE(img.pixelColor(96, 3), QColor(Qt::blue));  // to do
    }

    void driveBox()
    {
        QTemporaryDir tmp;
        const QString saved = QDir::currentPath();
        QDir().mkpath(tmp.path() + "/c");
        QDir().mkpath(tmp.path() + "/d");
        QDir::setCurrent(tmp.path() + "/d");
        const platform::dos::ScopedDriveTable drives({{QChar('C'), tmp.path() + "/c"},
                                                      {QChar('D'), tmp.path() + "/d"},
                                                      {QChar('E'), tmp.path() + "/missing"}});
        {
            platform::TDriveComboBox box(nullptr);
            QCOMPARE(box.count(), 2);  // E: has no directory
            QCOMPARE(box.Drive(), QChar('D'));
            QVERIFY(box.currentText().startsWith("d:"));
            box.SetTextCase(platform::TTextCase::tcUpperCase);
            QVERIFY(box.currentText().startsWith("D:"));
            QVERIFY(box.itemText(0).startsWith("C:"));
            QSignalSpy changes(&box, &platform::TDriveComboBox::OnChange);
            QVERIFY(box.SetDrive('D'));
            QCOMPARE(changes.count(), 0);  // no move, no change
            // Letter case does not matter to the choice: 'c' selects C, and Drive() gives the
            // capital.
            QVERIFY(box.SetDrive('c'));
            QCOMPARE(changes.count(), 1);
            QCOMPARE(box.Drive(), QChar('C'));
            QCOMPARE(box.currentIndex(), 0);
            // E is in the table but was not listed, so it is refused and C stays chosen.
            QVERIFY(!box.SetDrive('E'));
            QCOMPARE(box.Drive(), QChar('C'));
            // The user's choice.
            QTest::keyClick(&box, Qt::Key_Down);
            // Down moves from row 0 (C) to row 1 (D), and a key press signals just as SetDrive
            // does.
            QCOMPARE(changes.count(), 2);
            QCOMPARE(box.Drive(), QChar('D'));
            QCOMPARE(platform::dos::CurrentDrive(), QChar('D'));  // the process stays
        }
        QDir::setCurrent(saved);
    }

    // Started outside every drive: the box lists the drives and chooses none of them.
    void driveBoxChoosesNoDriveByItself()
    {
        QTemporaryDir tmp;
        const QString saved = QDir::currentPath();
        QDir().mkpath(tmp.path() + "/a");
        QDir().mkpath(tmp.path() + "/elsewhere");
        QDir::setCurrent(tmp.path() + "/elsewhere");
        const platform::dos::ScopedDriveTable drives({{QChar('A'), tmp.path() + "/a"}});
        {
            platform::TDriveComboBox box(nullptr);
            QCOMPARE(box.count(), 1);
            QCOMPARE(box.currentIndex(), -1);
            QVERIFY(box.Drive().isNull());
            QSignalSpy changes(&box, &platform::TDriveComboBox::OnChange);
            // Going from no drive to A counts as a change, so it signals once.
            QVERIFY(box.SetDrive('A'));
            QCOMPARE(changes.count(), 1);
            QCOMPARE(box.Drive(), QChar('A'));
        }
        QDir::setCurrent(saved);
    }
};

QTEST_MAIN(TestControls)
#include "tst_installe_controls.moc"
