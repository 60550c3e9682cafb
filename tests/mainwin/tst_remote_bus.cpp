// The commands from outside through a real session bus: a private dbus-daemon, the real
// TOCALIS.EXE on a private X display with a window manager, and the real TOCALIS.EXE --lap
// (and the others) as a desktop shortcut runs it; gdbus as another caller. The copy the user
// activated last gets the command; with none, --start-stop opens one; without a bus, or on a
// bus that never answers, the window runs and the command says it cannot reach it; another
// user, on his own bus or on ours, cannot reach it at all.
#include "tests/support/privatebus.h"
#include "tests/support/programhome.h"
#include "tests/support/silentbus.h"
#include "tests/support/xsession.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

#include <csignal>
#include <grp.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

constexpr int kWaitMs = 30000;
const QString kDisk = QStringLiteral(TOCALIS_DISK_DIR);
const QString kService = QStringLiteral("org.tocalis.Tocalis");
const QString kPath = QStringLiteral("/org/tocalis/Tocalis");
constexpr uid_t kOtherUid = 65534;  // nobody
constexpr gid_t kOtherGid = 65534;

struct Sortie {
    int code = -1;
    QString erreur;  // its standard error
};

struct Etape {
    QString option;
    int code;
};

}  // namespace

class TestRemoteBus : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<ProgramHome> home;
    std::vector<std::unique_ptr<QProcess>> copies;
    QString busAddress;  // what the programs are given

    QString Program() const { return home->Program(); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = home->Over(xsession::ProgramEnvironment());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }

    QDBusConnection Bus() const
    {
        return QDBusConnection::connectToBus(bus->Address(), QStringLiteral("test"));
    }

    // The process that holds the service's name; 0 for none.
    qint64 OwnerPid() const
    {
        const QDBusReply<QString> owner = Bus().interface()->serviceOwner(kService);
        if (!owner.isValid())
            return 0;
        const QDBusReply<uint> pid = Bus().interface()->servicePid(owner.value());
        return pid.isValid() ? qint64(pid.value()) : 0;
    }

    // A property of the copy that holds the name, or of the copy at `owner` (a unique name).
    QVariant State(const QString& name, const QString& owner = kService) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            owner, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kService << name;
        const QDBusMessage reply = Bus().call(get, QDBus::Block, kWaitMs);
        return reply.type() == QDBusMessage::ReplyMessage
                   ? reply.arguments().value(0).value<QDBusVariant>().variant()
                   : QVariant();
    }

    // The unique name the copy of process `pid` has on the bus.
    QString UniqueName(qint64 pid) const
    {
        for (const QString& name : Bus().interface()->registeredServiceNames().value())
            if (name.startsWith(u':') && Bus().interface()->servicePid(name).value() == pid)
                return name;
        return {};
    }

    QProcess* StartCopy(const QStringList& args = {}, const QProcessEnvironment* env = nullptr)
    {
        copies.push_back(std::make_unique<QProcess>());
        QProcess* p = copies.back().get();
        p->setProcessEnvironment(env ? *env : Environment());
        p->setWorkingDirectory(home->Disk());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p->start(Program(), args);
        return p->waitForStarted(kWaitMs) ? p : nullptr;
    }

    // Started, and holding the name (the window manager activates a new window).
    QProcess* StartHolder()
    {
        QProcess* p = StartCopy();
        if (!p || !QTest::qWaitFor([&] { return OwnerPid() == p->processId(); }, kWaitMs))
            return nullptr;
        return p;
    }

    Sortie Run(const QStringList& args, const QProcessEnvironment& env,
               const std::function<void()>& modifier = {}) const
    {
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(home->path());
        if (modifier)
            client.setChildProcessModifier(modifier);
        client.start(Program(), args);
        if (!client.waitForFinished(kWaitMs) || client.exitStatus() != QProcess::NormalExit)
            return {};
        return {client.exitCode(), QString::fromLocal8Bit(client.readAllStandardError())};
    }
    Sortie Run(const QString& option) const { return Run({option}, Environment()); }

private slots:
    void initTestCase()
    {
        if (!xsession::Start(XSessionOptions{}) && !xsession::ToolMissing())
            QFAIL(qPrintable(xsession::SkipReason()));
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
        QVERIFY(QFile::exists(kDisk + QStringLiteral("/TOCALIS.EXE")));
    }

    void init()
    {
        bus = std::make_unique<PrivateBus>();
        TOCALIS_REQUIRE_BUS(*bus);
        busAddress = bus->Address();
        home = std::make_unique<ProgramHome>();
        const QString missing = home->Fill(kDisk);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void cleanup()
    {
        for (auto& p : copies) {
            p->kill();
            p->waitForFinished(kWaitMs);
        }
        copies.clear();
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
        bus.reset();
        home.reset();
    }

    // Each command as the window's table of states says its button does; a refusal says why
    // and changes nothing.
    void commandThroughTheBus_data()
    {
        QTest::addColumn<QList<Etape>>("etapes");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("running");
        QTest::addColumn<uint>("laps");
        const Etape start{"--start-stop", 0}, lap{"--lap", 0}, reset{"--reset", 0};
        QTest::addRow("--lap at zero is refused")
            << QList<Etape>{{"--lap", 1}} << "Chrono" << false << 0u;
        QTest::addRow("--reset at zero is refused")
            << QList<Etape>{{"--reset", 1}} << "Chrono" << false << 0u;
        QTest::addRow("--start-stop starts") << QList<Etape>{start} << "Chrono" << true << 0u;
        QTest::addRow("--lap while running")
            << QList<Etape>{start, lap, lap} << "Chrono" << true << 2u;
        QTest::addRow("--reset while running is refused")
            << QList<Etape>{start, lap, {"--reset", 1}} << "Chrono" << true << 1u;
        QTest::addRow("--start-stop stops and records")
            << QList<Etape>{start, lap, start} << "Chrono" << false << 2u;
        QTest::addRow("--lap once stopped is refused")
            << QList<Etape>{start, start, {"--lap", 1}} << "Chrono" << false << 1u;
        QTest::addRow("--reset once stopped")
            << QList<Etape>{start, start, reset} << "Chrono" << false << 0u;
        QTest::addRow("--minuterie")
            << QList<Etape>{{"--minuterie", 0}} << "Minuterie" << false << 0u;
        QTest::addRow("--lap in the countdown is refused")
            << QList<Etape>{{"--minuterie", 0}, {"--lap", 1}} << "Minuterie" << false << 0u;
        QTest::addRow("--reset in the countdown is refused")
            << QList<Etape>{{"--minuterie", 0}, {"--reset", 1}} << "Minuterie" << false << 0u;
        // Its length typed first (F3 chose the countdown and put the cursor in it): a minute.
        QTest::addRow("--start-stop runs the countdown")
            << QList<Etape>{{"keys", 0}, start} << "Minuterie" << true << 0u;
        QTest::addRow("--chrono while running stops it, its laps kept")
            << QList<Etape>{start, lap, {"--chrono", 0}} << "Chrono" << false << 1u;
        QTest::addRow("--silence with nothing ringing")
            << QList<Etape>{{"--silence", 0}} << "Chrono" << false << 0u;
    }
    void commandThroughTheBus()
    {
        QFETCH(QList<Etape>, etapes);
        QFETCH(QString, mode);
        QFETCH(bool, running);
        QFETCH(uint, laps);
        QVERIFY2(StartHolder(), "TOCALIS does not take its name on the bus");
        for (const Etape& etape : etapes) {
            if (etape.option == u"keys") {
                // Typed once the copy's window has the keyboard: the name on the bus may come
                // before the window manager gave it.
                const qint64 pid = copies.back()->processId();
                QTRY_VERIFY_WITH_TIMEOUT(xsession::WindowPid(xsession::FocusWindow()) == pid,
                                         kWaitMs);
                for (const unsigned long k : {XK_F3, XK_Tab, XK_0, XK_0, XK_0, XK_1, XK_0, XK_0})
                    xsession::Key(k);
                xsession::Sync();
                QTRY_COMPARE_WITH_TIMEOUT(State(QStringLiteral("Mode")).toString(),
                                          QStringLiteral("Minuterie"), kWaitMs);
                continue;
            }
            const Sortie sortie = Run(etape.option);
            QVERIFY2(sortie.code == etape.code, qPrintable(etape.option + u' ' + sortie.erreur));
            // A refusal says which command and why; a command done says nothing.
            QCOMPARE(sortie.erreur.contains(etape.option + QStringLiteral(" refusé : ")),
                     etape.code == 1);
            if (etape.code == 0)
                QCOMPARE(sortie.erreur, QString());
        }
        QCOMPARE(State(QStringLiteral("Mode")).toString(), mode);
        QCOMPARE(State(QStringLiteral("Running")).toBool(), running);
        QCOMPARE(State(QStringLiteral("Laps")).toUInt(), laps);
    }

    // A lap is timed when it arrives, and the state shows it as the table does.
    void lapAsTheTableShowsIt()
    {
        QVERIFY(StartHolder());
        QElapsedTimer total, since;
        total.start();
        QCOMPARE(Run(QStringLiteral("--start-stop")).code, 0);
        since.start();
        QTest::qWait(300);  // a real run: the lap records the time between the two arrivals
        QCOMPARE(Run(QStringLiteral("--lap")).code, 0);
        const qint64 most = total.elapsed();
        const QString lap = State(QStringLiteral("LastLap")).toString();
        QVERIFY2(lap.startsWith(QStringLiteral("00h 00' ")), qPrintable(lap));
        const int cs = lap.mid(8, 2).toInt() * 100 + lap.mid(12, 2).toInt();
        // The start arrived before `since` began, the lap after the wait and before `most`;
        // readings are whole hundredths.
        QVERIFY2(cs * 10 >= 300 - 10 && cs * 10 <= most + 10,
                 qPrintable(QStringLiteral("%1 within %2 ms").arg(lap).arg(most)));
    }

    // gdbus is a caller like any other: methods, a refusal as an error, the whole state.
    void gdbusCalls()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
            QSKIP("gdbus is not installed");
        QVERIFY(StartHolder());
        const auto gdbus = [&](const QStringList& args) {
            QProcess p;
            p.setProcessEnvironment(Environment());
            p.start(QStringLiteral("gdbus"),
                    QStringList{"call", "--session", "--dest", kService, "--object-path", kPath} +
                        args);
            p.waitForFinished(kWaitMs);
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() +
                                                                  p.readAllStandardError()));
        };
        QCOMPARE(gdbus({"--method", "org.tocalis.Tocalis.StartStop"}).first, 0);
        QVERIFY(State(QStringLiteral("Running")).toBool());
        const auto [code, text] = gdbus({"--method", "org.tocalis.Tocalis.Reset"});
        QVERIFY(code != 0);
        QVERIFY2(text.contains(QStringLiteral("org.tocalis.Tocalis.Error.Refused")),
                 qPrintable(text));
        const auto all = gdbus({"--method", "org.freedesktop.DBus.Properties.GetAll", kService});
        QCOMPARE(all.first, 0);
        for (const char* key : {"'Mode': <'Chrono'>", "'Running': <true>", "'Laps': <uint32 0>",
                                "'Time': <", "'LastLap': <''>"})
            QVERIFY2(all.second.contains(QLatin1String(key)), qPrintable(all.second));
        // The state is read-only.
        QVERIFY(gdbus({"--method", "org.freedesktop.DBus.Properties.Set", kService, "Laps",
                       "<uint32 5>"})
                    .first != 0);
    }

    // The copy activated last gets the command; when it ends, the one active before it.
    void mostRecentlyActiveCopy()
    {
        QProcess* a = StartHolder();
        QVERIFY(a);
        QProcess* b = StartHolder();
        QVERIFY2(b, "the copy that opened last and has the focus does not hold the name");
        const QString nameA = UniqueName(a->processId()), nameB = UniqueName(b->processId());
        QVERIFY(!nameA.isEmpty() && !nameB.isEmpty());

        QCOMPARE(Run(QStringLiteral("--start-stop")).code, 0);
        QVERIFY(State(QStringLiteral("Running"), nameB).toBool());
        QVERIFY(!State(QStringLiteral("Running"), nameA).toBool());

        const QStringList windowA =
            xsession::FindWindows(QStringLiteral("^Tocalis"), a->processId());
        const QStringList windowB =
            xsession::FindWindows(QStringLiteral("^Tocalis"), b->processId());
        QVERIFY(!windowA.isEmpty() && !windowB.isEmpty());
        const auto activate = [](const QString& window) {
            return xsession::XdoTool(
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        };
        // Qt takes a window's focus as lost once it has stayed away 400 ms (a focus back
        // sooner is no new activation): A is left that long, as a hand leaves it, then chosen.
        bool taken = false;
        for (int tries = 0; tries < 5 && !taken; ++tries) {
            QVERIFY(activate(windowB.front()));
            QTest::qWait(600);
            QVERIFY(activate(windowA.front()));
            taken = QTest::qWaitFor([&] { return OwnerPid() == a->processId(); }, 3000);
        }
        QVERIFY2(taken, "the copy chosen last does not take the name");
        QCOMPARE(Run(QStringLiteral("--start-stop")).code, 0);
        QVERIFY(State(QStringLiteral("Running"), nameA).toBool());

        a->kill();
        QVERIFY(a->waitForFinished(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(OwnerPid(), b->processId(), kWaitMs);
        QCOMPARE(Run(QStringLiteral("--start-stop")).code, 0);
        QVERIFY(!State(QStringLiteral("Running"), nameB).toBool());
        QCOMPARE(State(QStringLiteral("Laps"), nameB).toUInt(), 1u);
    }

    // With none running, --start-stop is the copy: it opens and starts; the others say so.
    void noneRunning()
    {
        const Sortie lap = Run(QStringLiteral("--lap"));
        QCOMPARE(lap.code, 3);
        QVERIFY2(lap.erreur.contains(QStringLiteral("aucun TOCALIS ne tourne")),
                 qPrintable(lap.erreur));
        QProcess* opened = StartCopy({QStringLiteral("--start-stop")});
        QVERIFY(opened);
        QTRY_COMPARE_WITH_TIMEOUT(OwnerPid(), opened->processId(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(State(QStringLiteral("Running")).toBool(), kWaitMs);
        QVERIFY(!xsession::FindWindows(QStringLiteral("^Tocalis"), opened->processId()).isEmpty());
        QCOMPARE(opened->state(), QProcess::Running);
        QCOMPARE(Run(QStringLiteral("--start-stop")).code, 0);
        QVERIFY(!State(QStringLiteral("Running")).toBool());
    }

    // No bus, or one that never answers: the window runs; a command cannot reach it, says
    // so, and opens no second copy.
    void withoutABus_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addRow("no session bus") << false;
        QTest::addRow("a bus that never answers") << true;
    }
    void withoutABus()
    {
        QFETCH(bool, silent);
        SilentBus silence(home->filePath(QStringLiteral("silent")));
        QVERIFY(silence.Ok());
        busAddress = silent ? QString::fromUtf8(silence.Address()) : QStringLiteral("disabled:");
        QProcess* window = StartCopy();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(
            !xsession::FindWindows(QStringLiteral("^Tocalis"), window->processId()).isEmpty(),
            kWaitMs);
        for (const char* option : {"--lap", "--start-stop"}) {
            const Sortie sortie = Run(QLatin1String(option));
            QCOMPARE(sortie.code, 4);
            QVERIFY2(
                sortie.erreur.contains(QStringLiteral("impossible de joindre le TOCALIS en cours")),
                qPrintable(sortie.erreur));
        }
        QCOMPARE(xsession::FindWindows(QStringLiteral("^Tocalis")).size(), 1);
        QCOMPARE(window->state(), QProcess::Running);
    }

    // Another user reaches no copy of ours: not on his own bus, nor on ours opened to him.
    void anotherUserCannotReach_data()
    {
        QTest::addColumn<bool>("ourBus");
        QTest::addRow("on his own bus") << false;
        QTest::addRow("on our bus, its socket open to him") << true;
    }
    void anotherUserCannotReach()
    {
        QFETCH(bool, ourBus);
        if (::geteuid() != 0)
            QSKIP("running a command as another user needs root");
        QVERIFY(StartHolder());
        QCOMPARE(Run(QStringLiteral("--start-stop")).code, 0);
        QCOMPARE(Run(QStringLiteral("--lap")).code, 0);

        // His home, his runtime directory, a program he may run.
        QTemporaryDir his;
        QVERIFY(his.isValid());
        for (const char* sub : {"run", "disk"})
            QVERIFY(QDir(his.path()).mkdir(QLatin1String(sub)));
        QVERIFY(QFile::copy(Program(), his.filePath(QStringLiteral("disk/TOCALIS.EXE"))));
        for (const QString& path : {his.path(), his.filePath(QStringLiteral("run")),
                                    his.filePath(QStringLiteral("disk"))})
            QCOMPARE(::chown(QFile::encodeName(path), kOtherUid, kOtherGid), 0);
        QCOMPARE(::chmod(QFile::encodeName(his.path()), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(his.filePath(QStringLiteral("run"))), 0700), 0);
        const auto asHim = [] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGid) != 0 ||
                ::setuid(kOtherUid) != 0)
                ::_exit(99);
        };

        QString address;
        QProcess hisBus;
        if (ourBus) {
            // The socket's directory opened: only the bus itself keeps him out.
            const QString socket = bus->Address().section(u'=', 1).section(u',', 0, 0);
            QCOMPARE(::chmod(QFile::encodeName(QFileInfo(socket).path()), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(socket), 0777), 0);
            address = bus->Address();
        } else {
            hisBus.setChildProcessModifier(asHim);
            hisBus.start(
                QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1"),
                 QStringLiteral("--address=unix:dir=") + his.filePath(QStringLiteral("run"))});
            QVERIFY(hisBus.waitForStarted(kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(hisBus.canReadLine(), kWaitMs);
            address = QString::fromUtf8(hisBus.readLine()).trimmed();
        }
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("HOME"), his.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), his.filePath(QStringLiteral("run")));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(his.path());
        client.setChildProcessModifier(asHim);
        for (const char* option : {"--lap", "--reset", "--silence"}) {
            client.start(his.filePath(QStringLiteral("disk/TOCALIS.EXE")), {QLatin1String(option)});
            QVERIFY(client.waitForFinished(kWaitMs));
            QVERIFY2(client.exitCode() == 3,
                     qPrintable(QString::fromLocal8Bit(client.readAllStandardError())));
        }
        hisBus.kill();
        hisBus.waitForFinished(kWaitMs);
        QVERIFY(State(QStringLiteral("Running")).toBool());
        QCOMPARE(State(QStringLiteral("Laps")).toUInt(), 1u);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestRemoteBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remote_bus.moc"
