// Where windows open: their own place when it fits, moved inside the screen's available area
// when it does not, and the copies of a program in cascade.
#include "platform/gui/placement.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void placeInside_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("expected");
        // The area is 100,50 to 739,499 (640 x 450).
        QTest::addRow("fits: kept") << QRect(258, 114, 427, 214) << QPoint(258, 114);
        QTest::addRow("touches the right edge: kept")
            << QRect(313, 60, 427, 214) << QPoint(313, 60);
        QTest::addRow("past the right edge") << QRect(400, 114, 427, 214) << QPoint(313, 114);
        QTest::addRow("past the bottom edge") << QRect(258, 400, 427, 214) << QPoint(258, 286);
        QTest::addRow("past both") << QRect(700, 480, 427, 214) << QPoint(313, 286);
        QTest::addRow("left of the area") << QRect(-50, 114, 427, 214) << QPoint(100, 114);
        QTest::addRow("above the area") << QRect(258, 0, 427, 214) << QPoint(258, 50);
        QTest::addRow("wider than the area: its left edge")
            << QRect(400, 60, 700, 214) << QPoint(100, 60);
        QTest::addRow("taller than the area: its title bar")
            << QRect(258, 300, 300, 600) << QPoint(258, 50);
        QTest::addRow("exactly the area") << QRect(100, 50, 640, 450) << QPoint(100, 50);
        QTest::addRow("larger both ways") << QRect(-20, -20, 2000, 2000) << QPoint(100, 50);
    }
    void placeInside()
    {
        QFETCH(QRect, frame);
        QFETCH(QPoint, expected);
        QCOMPARE(platform::PlaceInside(frame, QRect(100, 50, 640, 450)), expected);
    }

    // A window on the screen partly off it comes inside it; one that fits stays; one larger
    // than the screen shows its left edge.
    void keepOnScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget w;
        w.resize(300, 200);
        w.move(area.right() - 100, area.top() + 10);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        platform::KeepOnScreen(&w);
        QCOMPARE(w.frameGeometry().topLeft(),
                 QPoint(area.right() + 1 - w.frameGeometry().width(), area.top() + 10));

        w.move(area.left() + 30, area.top() + 40);
        platform::KeepOnScreen(&w);
        QCOMPARE(w.frameGeometry().topLeft(), QPoint(area.left() + 30, area.top() + 40));

        QWidget big;
        big.resize(area.width() + 200, 100);
        big.move(area.left() + 50, area.top() + 20);
        big.show();
        QVERIFY(QTest::qWaitForWindowExposed(&big));
        platform::KeepOnScreen(&big);
        QCOMPARE(big.frameGeometry().topLeft(), QPoint(area.left(), area.top() + 20));
    }

    // Asked before the window is on the screen (its frame not known yet), the move waits
    // for it to be there.
    void keepOnScreenWhenShown()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget w;
        w.resize(300, 200);
        w.move(area.right() - 100, area.bottom() - 50);
        w.show();
        platform::KeepOnScreen(&w);
        platform::KeepOnScreen(&w);  // asked twice, placed once
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.frameGeometry().bottomRight(), area.bottomRight());
    }

    void centreOnScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget w;
        w.resize(300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        platform::CentreOnScreen(&w);
        QCOMPARE(w.frameGeometry().center(), area.center());
        // Larger than the screen: its top-left corner is seen.
        QWidget big;
        big.resize(area.width() + 100, area.height() + 100);
        big.show();
        platform::CentreOnScreen(&big);
        QVERIFY(QTest::qWaitForWindowExposed(&big));
        QTRY_COMPARE(big.frameGeometry().topLeft(), area.topLeft());
    }

    void cascade()
    {
        QCOMPARE(platform::CascadeOffset(0), QPoint(0, 0));
        QCOMPARE(platform::CascadeOffset(1), QPoint(30, 30));
        QCOMPARE(platform::CascadeOffset(3), QPoint(90, 90));
        QCOMPARE(platform::CascadeOffset(-1), QPoint(0, 0));
    }
};

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
