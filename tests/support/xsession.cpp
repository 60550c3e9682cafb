/*
 * Runs a private X server for a test process and lets the tests drive and inspect it. Start spawns
 * Xvfb, learns its display number through a pipe, opens an Xlib connection, and if asked spawns
 * openbox and waits until it really frames windows. The connection, the child pids and the skip
 * reason live in one process-wide State, which the input calls and window queries share, so these
 * need a Start that returned true. Input goes out through XTest and is followed by a sync; queries
 * mostly read window properties through two small helpers. Stop undoes it all, on failure or at
 * exit.
 */
#include "tests/support/xsession.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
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

// One instance per process, reached through S(). A pid of -1 means there is no such child, and a
// null display means no session.
struct State {
    Display* display = nullptr;
    pid_t server = -1;
    pid_t manager = -1;
    bool windowManager = false;
    // Not empty from the outset, so a test that asks before Start was called still gets a reason;
    // a successful Start clears it.
    QString skip = QStringLiteral("the X session was not started");
    bool missing = false;  // a tool is not installed (rather than installed and failing)
    QElapsedTimer lastRelease;  // of a button, sent through XTest
};

State& S()
{
    // Start calls this before it registers Stop with atexit, so the state is destroyed only after
    // Stop has run.
    static State state;
    return state;
}

// The child dies with the test process, whatever way the test ends.
pid_t Spawn(const std::vector<QByteArray>& argv, int keepFd = -1)
{
    // Taken before the fork, so that the child can compare it with its own parent later.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The signal setting survives execvp. It is tied to the thread that forked, so Start belongs
    // on a thread that lasts as long as the tests, such as the main one.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no signal will come any more; the changed parent
    // pid shows it. _exit leaves without running the atexit handlers copied from the parent.
    if (getppid() != parent)
        _exit(127);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    if (!qEnvironmentVariableIsSet("TOCALIS_XSESSION_VERBOSE"))
        dup2(devnull, 2);
    // Closes what the child inherited, including the read end of the pipe and the devnull
    // descriptor itself. keepFd stays open because Xvfb writes its display number there.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    // The pointers reach into argv's byte arrays, which stay alive until execvp replaces the
    // process; the list must end with a null pointer.
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Can run more than once: each part is reset after it is released, so a second call finds nothing
// to do. The window manager ends before the server it is connected to, and waitpid reaps each
// child so that no zombie stays behind.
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
    // Reads a byte at a time up to the newline: "99\n" gives "99". A timeout, an error or the end
    // of the pipe gives an empty result, even if some digits had arrived.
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

// False makes the server create an atom it does not know yet, so the result can be compared with
// property values even if no program has used the name.
Atom AtomOf(const char* name) { return XInternAtom(S().display, name, False); }

// A window property of 32-bit items; empty when absent.
std::vector<unsigned long> Property(Window w, const char* name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Asks for at most 64 items. A property of another type than the one asked for comes back
    // without items, so it reads like an absent one.
    if (XGetWindowProperty(S().display, w, AtomOf(name), 0, 64, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out 32-bit items as an array of long, which is 8 bytes wide on 64-bit Linux,
        // so reading them as 32-bit integers would be wrong.
        const auto* longs = reinterpret_cast<unsigned long*>(data);
        items.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return items;
}

// A text property as the server holds it (8-bit items); empty when absent.
QByteArray TextProperty(Window w, const char* name)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QByteArray text;
    // The type is left open because names come as STRING or as UTF8_STRING; only the 8-bit format
    // is checked. The length counts 4-byte units, so up to 16384 bytes are read.
    if (XGetWindowProperty(S().display, w, AtomOf(name), 0, 4096, False, AnyPropertyType,
                           &actualType, &format, &count, &after, &data) == Success &&
        data && format == 8)
        text = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data)
        XFree(data);
    return text;
}

// _NET_ name first (UTF-8), else the ICCCM one (Latin-1 for STRING).
QString NameProperty(Window w, const char* net, const char* icccm)
{
    const QByteArray utf8 = TextProperty(w, net);
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    return QString::fromLatin1(TextProperty(w, icccm));
}

// Both root properties must be there: the check window that names a running manager, and the work
// area. This is only the first gate; ManagesWindows is the second.
bool WindowManagerReady()
{
    const auto check =
        Property(DefaultRootWindow(S().display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !check.empty() && check.front() != 0 &&
           !Property(DefaultRootWindow(S().display), "_NET_WORKAREA", XA_CARDINAL).empty();
}

// openbox announces itself before it is through its start-up, and a window mapped in
// between is never managed: a probe window is mapped (again, if need be) until it is framed.
bool ManagesWindows(const QDeadlineTimer& deadline)
{
    Display* d = S().display;
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    bool managed = false;
    while (!managed && !deadline.hasExpired()) {
        XMapWindow(d, probe);
        XSync(d, False);
        // Each mapping gets a second to be framed. The overall deadline is tested only between
        // attempts, so the last one may run past it by about that long.
        QDeadlineTimer retry(1000);
        while (!managed && !retry.hasExpired()) {
            managed = Property(probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() == 4;
            if (!managed)
                QThread::msleep(20);
        }
        if (!managed) {
            // Mapping a window that is already mapped does nothing, so it must be unmapped before
            // the next attempt can ask the manager again.
            XUnmapWindow(d, probe);
            XSync(d, False);
        }
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return managed;
}

// Gives the key that carries the keysym, not the modifiers needed to produce it: 'A' and 'a'
// usually share a key, so a capital needs Shift passed to Key as a modifier.
unsigned Keycode(unsigned long keysym)
{
    return XKeysymToKeycode(S().display, static_cast<KeySym>(keysym));
}

}  // namespace

// A value of "800x600" splits into two parts and replaces the size. An unset variable does not, so
// the default stays; likewise the window manager setting changes only on exactly "true" or
// "false".
XSessionOptions FromEnvironment(XSessionOptions defaults)
{
    const QByteArray screen = qgetenv("TOCALIS_TEST_SCREEN");
    if (const QList<QByteArray> wh = screen.split('x'); wh.size() == 2)
        defaults.screen = QSize(wh[0].toInt(), wh[1].toInt());
    const QByteArray wm = qgetenv("TOCALIS_TEST_WM");
    if (wm == "true" || wm == "false")
        defaults.windowManager = wm == "true";
    return defaults;
}

bool Start(const XSessionOptions& options)
{
    State& s = S();
    const auto fail = [&](const QString& why) {
        Stop();
        s.skip = why;
        // Lets the QApplication that the test main creates next start without a display, so that
        // the tests can run far enough to skip.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "xsession: %s\n", qPrintable(why));
        return false;
    };
    const auto missing = [&](const QString& why) {
        s.missing = true;
        return fail(why);
    };
    s.missing = false;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return missing(QStringLiteral("Xvfb is not installed"));
    // Both tools are looked up before anything is spawned, so a missing one leaves no process to
    // clean up.
    if (options.windowManager &&
        QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return missing(QStringLiteral("openbox is not installed"));

    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return fail(QStringLiteral("no pipe"));
    // Width, height and colour depth, such as "1280x1024x24".
    const QByteArray screen = QByteArray::number(options.screen.width()) + 'x' +
                              QByteArray::number(options.screen.height()) + "x24";
    // With -displayfd the server picks a free display number itself and reports it on the pipe.
    // -noreset keeps it from resetting when its last client disconnects.
    s.server = Spawn({"Xvfb", "-displayfd", QByteArray::number(pipeFd[1]), "-screen", "0", screen,
                      "-nolisten", "tcp", "-noreset", "+extension", "XTEST"},
                     pipeFd[1]);
    // Must come before the read: while this process holds a write end, a server that dies at once
    // would not end the pipe, and the read would wait out its 30 seconds.
    close(pipeFd[1]);
    const QByteArray number = ReadDisplayNumber(pipeFd[0], 30000);
    close(pipeFd[0]);
    if (number.isEmpty())
        return fail(QStringLiteral("Xvfb did not start"));
    const QByteArray name = ':' + number;
    // Set before any QApplication exists, since Qt chooses its platform when that is constructed;
    // programs started later inherit the same values.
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
        // One limit of 30 seconds covers both waits, the announcement and the probe window.
        QDeadlineTimer deadline(30000);
        while (!WindowManagerReady() && !deadline.hasExpired())
            QThread::msleep(20);
        if (!WindowManagerReady() || !ManagesWindows(deadline))
            return fail(QStringLiteral("openbox did not start"));
        s.windowManager = true;
    }
    s.skip.clear();
    std::atexit(Stop);
    return true;
}

QString SkipReason() { return S().skip; }
bool ToolMissing() { return S().missing; }
bool Active() { return S().display != nullptr; }
bool HasWindowManager() { return S().windowManager; }

// Waits for the server only. The program that receives the input may not have handled it yet, so
// tests still have to wait for its effect.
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

// Modifiers are released in reverse order: with Control and Shift given, Control goes down first
// and comes up last.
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
    // Screen -1 means the one the pointer is on.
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
    // Starts the clock that WaitPastDoubleClickTime reads. Clicks made through xdotool do not pass
    // here and are not counted.
    S().lastRelease.start();
}

void Click(QPoint global, int button)
{
    MoveMouse(global);
    ButtonDown(button);
    ButtonUp(button);
}

// Does not wait out the double-click time itself; after a recent click, call
// WaitPastDoubleClickTime first.
void Drag(QPoint from, QPoint to, int steps)
{
    MoveMouse(from);
    ButtonDown(1);
    for (int i = 1; i <= steps; ++i) {
        // From (0, 0) to (100, 50) in 10 steps, the third move goes to (30, 15); the last one
        // lands exactly on the target.
        MoveMouse(from + (to - from) * i / steps);
        QThread::msleep(10);  // the window manager follows motion, not jumps
    }
    ButtonUp(1);
}

bool IsMapped(quintptr window)
{
    XWindowAttributes a;
    // IsViewable also requires every ancestor to be mapped, so a window inside a hidden frame
    // counts as not mapped.
    return XGetWindowAttributes(S().display, Window(window), &a) && a.map_state == IsViewable;
}

QRect ClientGeometry(quintptr window)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(S().display, Window(window), &a))
        return {};
    int x = 0, y = 0;
    Window child;
    // The position in the attributes is relative to the parent, which is the frame once a window
    // manager has reparented the window, so the window's origin is translated to the root instead.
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
    // The extents come as left, right, top, bottom. A 300x200 client at (101, 121) with extents 1,
    // 1, 20, 5 gives a 302x225 frame at (100, 101).
    return client.adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
}

QSize MinimumSizeHint(quintptr window)
{
    XSizeHints hints{};
    long supplied = 0;
    // The hints may be there without a minimum size; the flag tells whether those two fields were
    // set.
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

bool IsMaximized(quintptr window)
{
    const auto state = Property(Window(window), "_NET_WM_STATE", XA_ATOM);
    const auto has = [&](const char* name) {
        return std::find(state.begin(), state.end(), AtomOf(name)) != state.end();
    };
    // Each direction is a state of its own, so a window maximised only vertically gives false.
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

void WaitPastDoubleClickTime()
{
    constexpr qint64 kApartMs = 600;  // openbox pairs clicks closer than 500 ms
    const QElapsedTimer& last = S().lastRelease;
    // A release 200 ms ago leaves 400 ms to sleep. Before the first release the timer is invalid
    // and there is nothing to wait for.
    if (last.isValid() && last.elapsed() < kApartMs)
        QThread::msleep(static_cast<unsigned long>(kApartMs - last.elapsed()));
}

void DoubleClick(QPoint global, int button)
{
    // Without this, the first click could pair with an earlier one. The two clicks themselves
    // follow each other with no pause.
    WaitPastDoubleClickTime();
    Click(global, button);
    Click(global, button);
}

QString Title(quintptr window) { return NameProperty(Window(window), "_NET_WM_NAME", "WM_NAME"); }

QString IconTitle(quintptr window)
{
    return NameProperty(Window(window), "_NET_WM_ICON_NAME", "WM_ICON_NAME");
}

QStringList WmClass(quintptr window)
{
    const QByteArray raw = TextProperty(Window(window), "WM_CLASS");
    QStringList parts;
    // The property holds two strings, each ended by a zero byte: "xterm\0XTerm\0" splits into
    // three parts, and the empty last one is dropped.
    for (const QByteArray& part : raw.split('\0'))
        if (!part.isEmpty())
            parts << QString::fromLatin1(part);
    return parts;
}

qint64 WindowPid(quintptr window)
{
    const auto pid = Property(Window(window), "_NET_WM_PID", XA_CARDINAL);
    return pid.empty() ? 0 : qint64(pid.front());
}

QList<quintptr> ClientWindows()
{
    QList<quintptr> windows;
    for (unsigned long w : Property(DefaultRootWindow(S().display), "_NET_CLIENT_LIST", XA_WINDOW))
        windows << quintptr(w);
    return windows;
}

// A window manager that reparents puts its frames here in place of the client windows, so look for
// managed windows with ClientWindows.
QList<quintptr> RootChildren()
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    QList<quintptr> windows;
    if (XQueryTree(S().display, DefaultRootWindow(S().display), &root, &parent, &children,
                   &count)) {
        for (unsigned i = 0; i < count; ++i)
            windows << quintptr(children[i]);
    }
    if (children)
        XFree(children);
    return windows;
}

QStringList WindowTypes(quintptr window)
{
    QStringList names;
    for (unsigned long atom : Property(Window(window), "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
        char* name = XGetAtomName(S().display, Atom(atom));
        if (name) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    return names;
}

QProcessEnvironment ProgramEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // This and the next variable can refer to the desktop the tests were started from, not to the
    // private display.
    env.remove(QStringLiteral("XAUTHORITY"));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    return env;
}

QStringList FindWindows(const QString& pattern, qint64 pid)
{
    QProcess search;
    search.setProcessEnvironment(ProgramEnvironment());
    // Shown windows only: a program may name its window before it maps it, and a hidden
    // window takes no focus and no keys.
    QStringList args{QStringLiteral("search"), QStringLiteral("--onlyvisible")};
    if (pid > 0)
        args << QStringLiteral("--pid") << QString::number(pid);
    args << QStringLiteral("--name") << pattern;
    search.start(QStringLiteral("xdotool"), args);
    search.waitForFinished(30000);
    // One id per line: "41\n42\n" gives two entries. If xdotool cannot start there is no output,
    // so the list is empty just as when nothing matches.
    return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

bool XdoTool(const QStringList& args)
{
    QProcess tool;
    tool.setProcessEnvironment(ProgramEnvironment());
    tool.start(QStringLiteral("xdotool"), args);
    // A tool that does not start, takes over 30 seconds or exits with another code than 0 counts
    // as failed, and its error output goes to the test log.
    const bool ok = tool.waitForFinished(30000) && tool.exitCode() == 0;
    if (!ok)
        qWarning("xdotool %s: %s", qPrintable(args.join(u' ')),
                 tool.readAllStandardError().constData());
    return ok;
}

}  // namespace testing_support::xsession
