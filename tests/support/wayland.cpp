/*
 * Runs a headless weston for the test process and measures what it displays. Start() makes a
 * private runtime directory, spawns weston there, points this process's environment at it, then
 * waits first for the socket and next for the drawn background. Screenshot() has
 * weston-screenshooter capture the output, and Shown() finds what differs from the background
 * colour. All functions share the one State behind S(); Stop() undoes it, after a failed start or
 * at exit.
 */
#include "tests/support/wayland.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support::wayland {
namespace {

constexpr int kStartMs = 30000;
// Has to match background-color in Config(): ShellDrawn() and Shown() compare whole pixels with
// it, including the opaque ff alpha.
constexpr QRgb kBackground = 0xff204060;

struct State {
    pid_t weston = -1;
    QString runtime;  // private, made here
    QString socket;
    QString skip = QStringLiteral("the Wayland desktop was not started");
    bool missing = false;  // a tool is not installed (rather than installed and failing)
    bool active = false;
};

State& S()
{
    // Start() calls this before it registers Stop() with atexit, so the state is built earlier and
    // destroyed later than Stop() runs.
    static State state;
    return state;
}

// The child dies with the test process, whatever way the test ends.
pid_t Spawn(const std::vector<QByteArray>& argv, const QByteArray& runtime)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    // Returns in the parent, and also when fork fails, with -1; only the child goes on.
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, its death signal would never come; a changed
    // parent number shows that, and the child leaves.
    if (getppid() != parent)
        _exit(127);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    if (!qEnvironmentVariableIsSet("TOCALIS_WAYLAND_VERBOSE"))
        dup2(devnull, 2);
    // Descriptors inherited from the test are closed, so weston does not hold its files and pipes
    // open.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    // execvp needs a null at the end of the list; the other pointers borrow the bytes of argv,
    // which outlives the call.
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Ends weston before removing the directory that holds its socket and log. It can run twice, after
// a failure and again at exit: the reset pid and the cleared path leave the second call nothing to
// do.
void Stop()
{
    State& s = S();
    if (s.weston > 0) {
        kill(s.weston, SIGTERM);
        waitpid(s.weston, nullptr, 0);
        s.weston = -1;
    }
    // An empty path would make QDir mean the current directory, and that would be deleted.
    if (!s.runtime.isEmpty())
        QDir(s.runtime).removeRecursively();
    s.runtime.clear();
    s.active = false;
}

bool Accepts(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // The path must be strictly shorter than sun_path, which leaves room for the ending zero.
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connecting proves that someone listens; the socket file's existence alone would not.
    const bool ok =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// The shell is ready once its background covers the output: a corner shows its colour.
bool ShellDrawn()
{
    const QImage shot = Screenshot();
    return !shot.isNull() && shot.pixel(0, 0) == kBackground &&
           shot.pixel(shot.width() - 1, shot.height() - 1) == kBackground;
}

// No panel (the output is all work area), a plain background, nothing animated, no lock.
QByteArray Config()
{
    return "[core]\nidle-time=0\n"
           "[shell]\npanel-position=none\nbackground-color=0xff204060\nbackground-image=\n"
           "locking=false\nanimation=none\nclose-animation=none\nstartup-animation=none\n"
           "focus-animation=none\n";
}

}  // namespace

bool Start(const WaylandOptions& options)
{
    State& s = S();
    // Every failure goes through here: the desktop is taken down, the reason kept, and Qt sent to
    // its offscreen platform so that an application can still be made and its tests skipped.
    const auto fail = [&](const QString& why) {
        Stop();
        s.skip = why;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "wayland: %s\n", qPrintable(why));
        return false;
    };
    const auto missing = [&](const QString& why) {
        s.missing = true;
        return fail(why);
    };
    s.missing = false;
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        return missing(QStringLiteral("weston is not installed"));
    if (QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty())
        return missing(QStringLiteral("weston-screenshooter is not installed"));
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFile::exists(plugin))
        return missing(
            QStringLiteral("Qt's Wayland platform plugin is not installed (qt6-wayland)"));

    // weston wants a runtime directory of mode 0700 that its user owns, as a session gives.
    QByteArray templ = QFile::encodeName(QDir::tempPath()) + "/tocalis-wayland-XXXXXX";
    // Replaces the X's in templ with the name it chose and creates the directory with mode 0700.
    if (!mkdtemp(templ.data()))
        return fail(QStringLiteral("no private runtime directory"));
    s.runtime = QFile::decodeName(templ);
    // Private to its directory already; a name of its own too, for whoever reads the logs.
    s.socket = QStringLiteral("wayland-tocalis-%1").arg(getpid());
    QFile config(s.runtime + QStringLiteral("/weston.ini"));
    if (!config.open(QIODevice::WriteOnly) || config.write(Config()) < 0)
        return fail(QStringLiteral("cannot write weston.ini"));
    config.close();

    // --debug lets the screenshooter capture the output.
    s.weston = Spawn(
        {"weston", "--backend=headless-backend.so", "--use-pixman",
         "--width=" + QByteArray::number(options.screen.width()),
         "--height=" + QByteArray::number(options.screen.height()), "--socket=" + s.socket.toUtf8(),
         "--idle-time=0", "--debug", "--config=" + QFile::encodeName(config.fileName()),
         "--log=" + templ + "/weston.log"},
        templ);
    if (s.weston < 0)
        return fail(QStringLiteral("cannot start weston"));

    // Qt reads its platform choice when the application object is made, so Start() has to come
    // before that.
    qputenv("XDG_RUNTIME_DIR", templ);
    qputenv("WAYLAND_DISPLAY", s.socket.toUtf8());
    qputenv("QT_QPA_PLATFORM", "wayland");
    qunsetenv("DISPLAY");
    qunsetenv("QT_WAYLAND_DISABLE_WINDOWDECORATION");
    std::atexit(Stop);

    const QString socketPath = s.runtime + u'/' + s.socket;
    QDeadlineTimer deadline(kStartMs);
    while (!Accepts(socketPath) && !deadline.hasExpired()) {
        // A match means weston has ended and is now reaped. Its number must be forgotten, or
        // Stop() would signal and wait for a process that is no longer ours.
        if (waitpid(s.weston, nullptr, WNOHANG) == s.weston) {
            s.weston = -1;
            return fail(QStringLiteral("weston exited at start (see ") + s.runtime +
                        QStringLiteral("/weston.log)"));
        }
        QThread::msleep(20);
    }
    // The socket opens before the shell has painted, so this second wait uses what is left of the
    // same deadline.
    while (!ShellDrawn() && !deadline.hasExpired())
        QThread::msleep(50);
    if (deadline.hasExpired())
        return fail(QStringLiteral("weston's desktop shell did not come up"));
    s.skip.clear();
    s.active = true;
    return true;
}

QString SkipReason() { return S().skip; }
bool ToolMissing() { return S().missing; }
bool Active() { return S().active; }
QString RuntimeDir() { return S().runtime; }
QString SocketName() { return S().socket; }

QProcessEnvironment ClientEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), S().runtime);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), S().socket);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.remove(QStringLiteral("DISPLAY"));
    // A scale factor from outside would make a client's windows differ in pixels from the size it
    // asked for.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    return env;
}

QImage Screenshot()
{
    const QString dir = S().runtime + QStringLiteral("/shots");
    // The screenshooter names its file itself; starting from an empty directory means the single
    // PNG found afterwards is this shot.
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir))
        return {};
    QProcess shooter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), S().runtime);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), S().socket);
    shooter.setProcessEnvironment(env);
    shooter.setWorkingDirectory(dir);
    shooter.setProcessChannelMode(QProcess::MergedChannels);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(kStartMs) || shooter.exitCode() != 0)
        return {};
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (files.size() != 1)
        return {};
    // RGB32 gives 32-bit pixels with alpha ff, the layout Shown() reads straight from the scan
    // lines.
    return QImage(dir + u'/' + files.first()).convertToFormat(QImage::Format_RGB32);
}

QColor Background() { return QColor::fromRgb(kBackground); }

// The smallest rectangle around all pixels that are not background; several windows give one
// rectangle around them all, and a null image an empty one. For a 321x123 window at (10, 20), each
// row has first 10 and last 330, so width 330 - 10 + 1 = 321, and uniting rows 20 to 142 gives
// height 123.
QRect Shown(const QImage& shot)
{
    QRect shown;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < shot.width(); ++x) {
            if (line[x] != kBackground) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0)
            shown |= QRect(first, y, last - first + 1, 1);
    }
    return shown;
}

bool SaveScreenshot(const QString& dir, const QString& name)
{
    const QImage shot = Screenshot();
    // Checked in this order, a failed capture creates no directory.
    return !shot.isNull() && QDir().mkpath(dir) && shot.save(dir + u'/' + name + ".png");
}

}  // namespace testing_support::wayland
