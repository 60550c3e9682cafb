// The Wayland desktop the window tests stand on: a client of its own, a window shown where
// the screenshots find it, at the size the client gave it.
#include "tests/support/wayland.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

using namespace testing_support;

class TestWayland : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!wayland::Active())
            QSKIP(qPrintable(wayland::SkipReason()));
    }

    void runsOnItsOwnWaylandDesktop()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY(!qEnvironmentVariableIsSet("DISPLAY"));
        QVERIFY(qEnvironmentVariable("XDG_RUNTIME_DIR").startsWith(wayland::RuntimeDir()));
        QVERIFY(wayland::Shown(wayland::Screenshot()).isEmpty());
    }

    // Without decorations, what the client draws is all the compositor shows.
    void shownWindowIsFoundAtItsSize()
    {
        QWidget w;
        w.setWindowFlag(Qt::FramelessWindowHint);
        w.setAutoFillBackground(true);
        QPalette palette = w.palette();
        palette.setColor(QPalette::Window, Qt::yellow);
        w.setPalette(palette);
        w.resize(321, 123);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(wayland::Shown(wayland::Screenshot()).size(), QSize(321, 123),
                                  20000);
        w.hide();
        QTRY_VERIFY_WITH_TIMEOUT(wayland::Shown(wayland::Screenshot()).isEmpty(), 20000);
    }
};

TOCALIS_WAYLAND_TEST_MAIN(TestWayland)
#include "tst_wayland.moc"
