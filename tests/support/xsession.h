// A private X display for the tests that need a real windowing system: Xvfb on a display
// number of its own (-displayfd), optionally with the openbox window manager, and input sent
// through XTest as the X server delivers a user's keys and mouse, presses and releases apart.
//
// A test program starts the session before its QApplication (TOCALIS_XSESSION_TEST_MAIN) and
// runs on the xcb platform. Where Xvfb or openbox is missing, the session is not started and
// every test skips with the reason (SkipReason()); where they are installed and do not
// start, the test program fails at once. A test that only drives other programs on the
// display may start it from initTestCase instead: they inherit DISPLAY and the xcb platform.
#pragma once

#include <QList>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <initializer_list>

namespace testing_support {

struct XSessionOptions {
    QSize screen{1280, 1024};
    bool windowManager = true;  // openbox
};

namespace xsession {

// `defaults`, less what the test's environment says: TOCALIS_TEST_SCREEN=<width>x<height>,
// TOCALIS_TEST_WM=true|false. One test program, run as several tests (tocalis_add_test's ENV).
XSessionOptions FromEnvironment(XSessionOptions defaults);

// Starts the server (and the window manager, ready to manage windows), sets DISPLAY and
// QT_QPA_PLATFORM=xcb. Both die with the test process.
bool Start(const XSessionOptions& options);
// Why the session is not there; empty when it is.
QString SkipReason();
// True when it is not there for want of a tool that is not installed: then its tests skip.
// A tool that is there and does not start fails them.
bool ToolMissing();
bool Active();
bool HasWindowManager();

// --- input, through XTest. Keys are X keysyms (XK_Return, XK_space, 'a'...).
void KeyDown(unsigned long keysym);
void KeyUp(unsigned long keysym);
// A press and a release, with modifier keysyms held around them.
void Key(unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});
void MoveMouse(QPoint global);
void ButtonDown(int button = 1);
void ButtonUp(int button = 1);
void Click(QPoint global, int button = 1);
// A drag with the left button in `steps` moves, as a hand makes it.
void Drag(QPoint from, QPoint to, int steps = 10);
// Waits until the server has handled everything sent so far.
void Sync();

// --- what the window manager and the server see of a top-level window (its X id).
bool IsMapped(quintptr window);
// The frame the window manager put around the window, in root coordinates; the window's
// own rectangle when it has none.
QRect FrameGeometry(quintptr window);
// The window's own rectangle in root coordinates.
QRect ClientGeometry(quintptr window);
// The minimum size the window asks of the window manager (WM_NORMAL_HINTS); empty if none.
QSize MinimumSizeHint(quintptr window);
// The window that has the keyboard focus (its top-level client, as the window manager gave it).
quintptr FocusWindow();
// The active window as the window manager publishes it (_NET_ACTIVE_WINDOW); 0 without one.
quintptr ActiveWindow();
// True while the window's urgency hint is set (WM_HINTS).
bool IsUrgent(quintptr window);
// True while the window asks for the user's attention as the window manager shows it: the
// urgency hint, or the demands-attention state in _NET_WM_STATE (what Qt sets on X11).
bool AsksAttention(quintptr window);
// True while the window manager has it maximised both ways (_NET_WM_STATE).
bool IsMaximized(quintptr window);
// A window manager takes a press soon after the last release for the second click of a
// double click, which starts no drag: this waits until the last release sent here is older
// than its double-click time.
void WaitPastDoubleClickTime();
// Two clicks within the window manager's double-click time, apart from the clicks before.
void DoubleClick(QPoint global, int button = 1);

// --- what a top-level window tells the window manager about itself.
// Its title (_NET_WM_NAME, else WM_NAME) and icon title (_NET_WM_ICON_NAME, else WM_ICON_NAME).
QString Title(quintptr window);
QString IconTitle(quintptr window);
// WM_CLASS: the instance name, then the class name; empty if none.
QStringList WmClass(quintptr window);
// The process that owns it (_NET_WM_PID); 0 if it does not say.
qint64 WindowPid(quintptr window);
// The windows the window manager manages (_NET_CLIENT_LIST), oldest first.
QList<quintptr> ClientWindows();
// Every window on the root, menus and other unmanaged ones included, bottom first.
QList<quintptr> RootChildren();
// What kind of window it says it is (_NET_WM_WINDOW_TYPE), as atom names.
QStringList WindowTypes(quintptr window);

// --- other programs' windows on the display, through xdotool.
// An environment for programs started on this display, on Qt's X platform.
QProcessEnvironment ProgramEnvironment();
// The shown windows whose title matches `pattern` (xdotool's search), as decimal ids; only
// those of process `pid` when it is given.
QStringList FindWindows(const QString& pattern, qint64 pid = 0);
// Runs xdotool with `args` on this display; true when it succeeded.
bool XdoTool(const QStringList& args);

}  // namespace xsession
}  // namespace testing_support

// main() for a QtTest class that needs the X session: starts it, then runs the tests on the
// xcb platform; without a session for want of a tool each test must QSKIP with
// xsession::SkipReason(), and a session whose tools are there but did not start fails.
#define TOCALIS_XSESSION_TEST_MAIN(TestObject, ...)                                           \
    int main(int argc, char** argv)                                                           \
    {                                                                                         \
        if (!testing_support::xsession::Start(testing_support::XSessionOptions{__VA_ARGS__}) && \
            !testing_support::xsession::ToolMissing())                                        \
            return 1;                                                                         \
        QApplication app(argc, argv);                                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                         \
        TestObject tc;                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                       \
        return QTest::qExec(&tc, argc, argv);                                            \
    }
