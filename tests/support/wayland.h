// A private Wayland desktop for the tests: weston on its headless backend, in a runtime
// directory of its own with a socket of its own, so that tests running side by side never
// share one. It runs the desktop shell without its panel, on a plain background, with no
// animation, and lets its screenshooter take what the output shows.
//
// A test program starts it before its QApplication (TOCALIS_WAYLAND_TEST_MAIN) and runs on
// the wayland platform; programs it starts get ClientEnvironment(). Where weston or Qt's
// Wayland plugin is missing or weston cannot start, every test skips with SkipReason().
#pragma once

#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>

namespace testing_support {

struct WaylandOptions {
    QSize screen{1280, 1024};
};

namespace wayland {

// Starts weston, waits until its shell has drawn the background, and sets XDG_RUNTIME_DIR,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM=wayland (DISPLAY unset). Weston dies with the test.
bool Start(const WaylandOptions& options);
QString SkipReason();
// True when it is not there for want of something not installed: then its tests skip. A
// weston that is there and does not start fails them.
bool ToolMissing();
bool Active();

QString RuntimeDir();
QString SocketName();
// The environment of a program that must run on this desktop alone.
QProcessEnvironment ClientEnvironment();

// What the output shows now; a null image if the screenshooter failed.
QImage Screenshot();
// The shell's background colour, wherever no window is.
QColor Background();
// The rectangle that holds every pixel not of the background: the windows shown. Empty when
// none is.
QRect Shown(const QImage& shot);

// The output as it is now, kept for people to look at (build/screenshots/<name>.png).
bool SaveScreenshot(const QString& dir, const QString& name);

}  // namespace wayland
}  // namespace testing_support

// main() for a QtTest class that needs the Wayland desktop: starts it, then runs the tests
// on the wayland platform; without it for want of a tool each test must QSKIP with
// wayland::SkipReason(), and a desktop whose tools are there but did not start fails.
#define TOCALIS_WAYLAND_TEST_MAIN(TestObject, ...)                                          \
    int main(int argc, char** argv)                                                         \
    {                                                                                       \
        if (!testing_support::wayland::Start(testing_support::WaylandOptions{__VA_ARGS__}) && \
            !testing_support::wayland::ToolMissing())                                       \
            return 1;                                                                       \
        QApplication app(argc, argv);                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                       \
        TestObject tc;                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                     \
        return QTest::qExec(&tc, argc, argv);                                          \
    }
