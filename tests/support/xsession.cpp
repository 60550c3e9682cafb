#include "tests/support/xsession.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support::xsession {
namespace {

struct State {
    Display* display = nullptr;
    pid_t server = -1;
    pid_t manager = -1;
    bool windowManager = false;
    QString skip = QStringLiteral("the X session was not started");
};

State& S()
{
    static State state;
    return state;
}

// The child dies with the test process, whatever way the test ends.
pid_t Spawn(const std::vector<QByteArray>& argv, int keepFd = -1)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    if (!qEnvironmentVariableIsSet("TOCALIS_XSESSION_VERBOSE"))
        dup2(devnull, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void Stop()
{
    State& s = S();
    if (s.display)
        XCloseDisplay(s.display);
    s.display = nullptr;
    for (pid_t* pid : {&s.manager, &s.server})
        if (*pid > 0) {
            kill(*pid, SIGTERM);
            waitpid(*pid, nullptr, 0);
            *pid = -1;
        }
}

// The display number Xvfb writes to the pipe once it accepts connections.
QByteArray ReadDisplayNumber(int fd, int timeoutMs)
{
    QByteArray number;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0)
            break;
        if (c == '\n')
            return number;
        number.append(c);
    }
    return {};
}

Atom AtomOf(const char* name) { return XInternAtom(S().display, name, False); }

// A window property of 32-bit items; empty when absent.
std::vector<unsigned long> Property(Window w, const char* name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(S().display, w, AtomOf(name), 0, 64, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* longs = reinterpret_cast<unsigned long*>(data);
        items.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return items;
}

// openbox names its check window before it has read its configuration; a window mapped in
// between is sometimes never exposed. The work area comes once it is ready.
bool WindowManagerReady()
{
    const auto check =
        Property(DefaultRootWindow(S().display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !check.empty() && check.front() != 0 &&
           !Property(DefaultRootWindow(S().display), "_NET_WORKAREA", XA_CARDINAL).empty();
}

unsigned Keycode(unsigned long keysym)
{
    return XKeysymToKeycode(S().display, static_cast<KeySym>(keysym));
}

}  // namespace

bool Start(const XSessionOptions& options)
{
    State& s = S();
    const auto fail = [&](const QString& why) {
        Stop();
        s.skip = why;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "xsession: %s\n", qPrintable(why));
        return false;
    };
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return fail(QStringLiteral("Xvfb is not installed"));
    if (options.windowManager &&
        QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return fail(QStringLiteral("openbox is not installed"));

    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return fail(QStringLiteral("no pipe"));
    const QByteArray screen = QByteArray::number(options.screen.width()) + 'x' +
                              QByteArray::number(options.screen.height()) + "x24";
    s.server = Spawn({"Xvfb", "-displayfd", QByteArray::number(pipeFd[1]), "-screen", "0", screen,
                      "-nolisten", "tcp", "-noreset", "+extension", "XTEST"},
                     pipeFd[1]);
    close(pipeFd[1]);
    const QByteArray number = ReadDisplayNumber(pipeFd[0], 30000);
    close(pipeFd[0]);
    if (number.isEmpty())
        return fail(QStringLiteral("Xvfb did not start"));
    const QByteArray name = ':' + number;
    qputenv("DISPLAY", name);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    s.display = XOpenDisplay(name.constData());
    if (!s.display)
        return fail(QStringLiteral("cannot open the display ") + QString::fromLatin1(name));
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(s.display, &event, &error, &major, &minor))
        return fail(QStringLiteral("the server has no XTEST"));

    if (options.windowManager) {
        s.manager = Spawn({"openbox", "--sm-disable"});
        QDeadlineTimer deadline(30000);
        while (!WindowManagerReady() && !deadline.hasExpired())
            QThread::msleep(20);
        if (!WindowManagerReady())
            return fail(QStringLiteral("openbox did not start"));
        s.windowManager = true;
    }
    s.skip.clear();
    std::atexit(Stop);
    return true;
}

QString SkipReason() { return S().skip; }
bool Active() { return S().display != nullptr; }
bool HasWindowManager() { return S().windowManager; }

void Sync()
{
    if (S().display)
        XSync(S().display, False);
}

void KeyDown(unsigned long keysym)
{
    XTestFakeKeyEvent(S().display, Keycode(keysym), True, CurrentTime);
    Sync();
}

void KeyUp(unsigned long keysym)
{
    XTestFakeKeyEvent(S().display, Keycode(keysym), False, CurrentTime);
    Sync();
}

void Key(unsigned long keysym, std::initializer_list<unsigned long> modifiers)
{
    for (unsigned long m : modifiers)
        KeyDown(m);
    KeyDown(keysym);
    KeyUp(keysym);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        KeyUp(*it);
}

void MoveMouse(QPoint global)
{
    XTestFakeMotionEvent(S().display, -1, global.x(), global.y(), CurrentTime);
    Sync();
}

void ButtonDown(int button)
{
    XTestFakeButtonEvent(S().display, unsigned(button), True, CurrentTime);
    Sync();
}

void ButtonUp(int button)
{
    XTestFakeButtonEvent(S().display, unsigned(button), False, CurrentTime);
    Sync();
}

void Click(QPoint global, int button)
{
    MoveMouse(global);
    ButtonDown(button);
    ButtonUp(button);
}

void Drag(QPoint from, QPoint to, int steps)
{
    MoveMouse(from);
    ButtonDown(1);
    for (int i = 1; i <= steps; ++i) {
        MoveMouse(from + (to - from) * i / steps);
        QThread::msleep(10);  // the window manager follows motion, not jumps
    }
    ButtonUp(1);
}

bool IsMapped(quintptr window)
{
    XWindowAttributes a;
    return XGetWindowAttributes(S().display, Window(window), &a) && a.map_state == IsViewable;
}

QRect ClientGeometry(quintptr window)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(S().display, Window(window), &a))
        return {};
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(S().display, Window(window), DefaultRootWindow(S().display), 0, 0, &x, &y,
                          &child);
    return {x, y, a.width, a.height};
}

QRect FrameGeometry(quintptr window)
{
    const QRect client = ClientGeometry(window);
    const auto e = Property(Window(window), "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (e.size() != 4)
        return client;
    return client.adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
}

QSize MinimumSizeHint(quintptr window)
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(S().display, Window(window), &hints, &supplied) ||
        !(hints.flags & PMinSize))
        return {};
    return {hints.min_width, hints.min_height};
}

quintptr FocusWindow()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(S().display, &focus, &revert);
    return focus;
}

quintptr ActiveWindow()
{
    const auto a = Property(DefaultRootWindow(S().display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return a.empty() ? 0 : a.front();
}

bool IsUrgent(quintptr window)
{
    XWMHints* hints = XGetWMHints(S().display, Window(window));
    const bool urgent = hints && (hints->flags & XUrgencyHint);
    if (hints)
        XFree(hints);
    return urgent;
}

bool AsksAttention(quintptr window)
{
    if (IsUrgent(window))
        return true;
    const auto states = Property(Window(window), "_NET_WM_STATE", XA_ATOM);
    const unsigned long demands = AtomOf("_NET_WM_STATE_DEMANDS_ATTENTION");
    return std::find(states.begin(), states.end(), demands) != states.end();
}

}  // namespace testing_support::xsession
