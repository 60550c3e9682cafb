// A session bus that accepts and never answers, against the real programs on a private X
// server (where Qt's accessibility bridge is on): TOCALIS, WINHELP and INSTALL show their
// windows anyway. The probe's verdict on a silent socket, a live bus and nobody, and the
// addresses it reads.
#include "platform/gui/sessionbus.h"
#include "tests/support/privatebus.h"
#include "tests/support/xsession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// An upper limit for each wait, not a delay: the waits end as soon as their condition holds. A
// program that never shows its window costs its row the full 30 seconds.
constexpr int kWaitMs = 30000;

// A socket that accepts (the kernel's backlog does) and never says a word.
class SilentBus {
public:
    explicit SilentBus(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        // Nothing ever calls accept: the kernel completes up to about 64 pending connections by
        // itself. A client therefore connects at once and then waits for a reply that does not
        // come. The && chain stops at the first step that fails.
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(fd_, 64) == 0;
        address_ = "unix:path=" + name;
    }
    // Closing the descriptor leaves the socket's file on disk. The tests put it in a QTemporaryDir
    // declared earlier, which is destroyed later and removes it.
    ~SilentBus()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A constructor cannot return a failure, so callers check this before relying on the address.
    bool Ok() const { return ok_; }
    QByteArray Address() const { return address_; }

private:
    int fd_;
    bool ok_ = false;
    QByteArray address_;
};

}  // namespace

class TstSessionBus : public QObject {
    Q_OBJECT
private slots:
    void socketOfTheAddress_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("socket");
        QTest::addRow("path") << QByteArray("unix:path=/run/user/1000/bus") << QByteArray("/run/user/1000/bus");
        QTest::addRow("path with a guid")
            << QByteArray("unix:path=/tmp/b,guid=0123") << QByteArray("/tmp/b");
        // An abstract socket's name starts with a NUL byte. The length is given because the
        // literal would otherwise end there: the NUL and the 11 characters of /tmp/dbus-x make 12.
        QTest::addRow("abstract") << QByteArray("unix:abstract=/tmp/dbus-x,guid=1")
                                  << QByteArray("\0/tmp/dbus-x", 12);
        QTest::addRow("escaped") << QByteArray("unix:path=/tmp/a%20b") << QByteArray("/tmp/a b");
        // The first entry is not a Unix socket, so the result is empty even though a usable one
        // follows it.
        QTest::addRow("first entry only")
            << QByteArray("tcp:host=localhost,port=1;unix:path=/tmp/b") << QByteArray();
        QTest::addRow("none") << QByteArray() << QByteArray();
    }
    void socketOfTheAddress()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, socket);
        QCOMPARE(platform::SessionBusSocket(address), socket);
    }

    // What is left of the address after the probe.
    void probe_data()
    {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<bool>("kept");
        QTest::addRow("accepts and never answers") << "silent" << false;
        QTest::addRow("a live bus") << "live" << true;
        // Connecting to a path that does not exist fails immediately, so this address can hold
        // nobody up and is left as it is.
        QTest::addRow("nobody at the address") << "nobody" << true;
    }
    void probe()
    {
        QFETCH(QString, bus);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        SilentBus silent(dir.filePath("silent"));
        QVERIFY(silent.Ok());
        PrivateBus live;
        if (bus == "live")
            TOCALIS_REQUIRE_BUS(live);
        const QByteArray address = bus == "silent" ? silent.Address()
                                   : bus == "live" ? live.Address().toUtf8()
                                                   : "unix:path=" + QFile::encodeName(dir.filePath("none"));
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // The probe works on this process's own environment, reading the address there and
        // replacing it when the bus is silent. The earlier value is put back for the rows that
        // follow.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QCOMPARE(platform::KeepFromSilentSessionBus(), kept);
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                 kept ? address : QByteArray(platform::kNoSessionBus));
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    }

    // The real programs, started with the silent bus as their session bus.
    void programShowsItsWindow_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("title");
        // The titles are patterns: the caret ties them to the start of the title, and the dollar
        // makes INSTALL's match the whole of it.
        QTest::addRow("TOCALIS") << "TOCALIS.EXE" << QStringList() << "^Tocalis";
        QTest::addRow("WINHELP") << "WINHELP" << QStringList{"TOCALIHP.HLP", "10"} << "^Aide - ";
        QTest::addRow("INSTALL") << "INSTALL.EXE" << QStringList() << "^Installation$";
    }
    void programShowsItsWindow()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, title);
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
        // The whole installation disk: INSTALL finds its set beside itself.
        QTemporaryDir dir, runtime, home;
        const QDir disk(QStringLiteral(TOCALIS_DISK_DIR));
        // QFile::copy carries the permissions over, so the copied programs remain executable.
        for (const QString& name : disk.entryList(QDir::Files))
            QVERIFY(QFile::copy(disk.filePath(name), dir.filePath(name)));
        SilentBus silent(dir.filePath("bus"));
        QVERIFY(silent.Ok());
        QProcessEnvironment env = xsession::ProgramEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(silent.Address()));
        // Fresh directories keep the user's settings out of the run, and the user's real bus
        // socket, usually found in XDG_RUNTIME_DIR, out of reach.
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        // The window is looked for on the X server, so the program must use xcb whatever platform
        // the test itself was given.
        env.insert("QT_QPA_PLATFORM", "xcb");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(dir.filePath(program), arguments);
        QVERIFY(p.waitForStarted(kWaitMs));
        // Kept in a variable instead of checked on the spot: a failing check returns at once, and
        // the program has to be killed first. Matching on the process id keeps another program's
        // window from counting.
        const bool shown = QTest::qWaitFor(
            [&] { return !xsession::FindWindows(title, p.processId()).isEmpty(); }, kWaitMs);
        p.kill();
        p.waitForFinished(kWaitMs);
        QVERIFY2(shown, "no window while the session bus stays silent");
    }
};

int main(int argc, char** argv)
{
    // The X server must be up before QApplication connects to a display. A missing tool is not an
    // error: the tests that need no server still run, and programShowsItsWindow skips itself.
    if (!xsession::Start(XSessionOptions{}) && !xsession::ToolMissing())
        return 1;
    QApplication app(argc, argv);
    TstSessionBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionbus.moc"
