// The ring's desktop notice against a real notification server: dunst on a private session
// bus and a private X display, the real TOCALIS.EXE ringing at the end of a one-second
// countdown typed as the guide says (F3, Tab, the length, Enter). Dunst keeps a notice
// after its action is chosen, so "Arrêter" must be followed by the program's withdrawal,
// as every other way of silencing is; a program told to end takes its notice with it.
// The notice is seen through dunst's own control (dunstctl): on screen while the ring is
// on, then in dunst's history, closed, with the countdown's text.
#include "tests/support/privatebus.h"
#include "tests/support/xsession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>

using namespace testing_support;

namespace {

constexpr int kWaitMs = 30000;
const QString kDisk = QStringLiteral(TOCALIS_DISK_DIR);

// No user configuration: the defaults, and a rule that makes the notice's "Arrêter" the
// action dunst invokes (a middle click, `dunstctl action`), as a user may choose.
const QByteArray kDunstrc = "[global]\n"
                            "    font = Monospace 8\n"
                            "[tocalis_stop]\n"
                            "    appname = Tocalis\n"
                            "    action_name = stop\n";

enum class Silence { Action, Key, Terminate };

}  // namespace

class TestNoticeDunst : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QProcess> dunst;
    std::unique_ptr<QProcess> tocalis;

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = xsession::ProgramEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->Address());
        env.insert(QStringLiteral("HOME"), home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home->filePath(QStringLiteral("run")));
        // No sound server of the machine's: the ring falls back to the bell, its notice stays.
        env.insert(QStringLiteral("PULSE_SERVER"), home->filePath(QStringLiteral("no-pulse")));
        return env;
    }

    // dunstctl's output; none when it failed.
    std::optional<QByteArray> Dunstctl(const QStringList& args) const
    {
        QProcess ctl;
        ctl.setProcessEnvironment(Environment());
        ctl.start(QStringLiteral("dunstctl"), args);
        if (!ctl.waitForFinished(kWaitMs) || ctl.exitStatus() != QProcess::NormalExit ||
            ctl.exitCode() != 0)
            return std::nullopt;
        return ctl.readAllStandardOutput();
    }

    // The notices on screen; -1 when dunst does not answer.
    int Displayed() const
    {
        const auto out = Dunstctl({QStringLiteral("count"), QStringLiteral("displayed")});
        bool ok = false;
        const int n = out ? out->trimmed().toInt(&ok) : -1;
        return ok ? n : -1;
    }

    // The notices dunst closed, as its history gives them: app name, summary and body.
    QStringList History() const
    {
        const QJsonDocument doc =
            QJsonDocument::fromJson(Dunstctl({QStringLiteral("history")}).value_or(QByteArray()));
        QStringList notices;
        for (const QJsonValue& group : doc.object().value(QStringLiteral("data")).toArray())
            for (const QJsonValue& n : group.toArray()) {
                const QJsonObject o = n.toObject();
                const auto field = [&](const char* name) {
                    return o.value(QLatin1String(name)).toObject().value(QStringLiteral("data")).toString();
                };
                notices << field("appname") + u'|' + field("summary") + u'|' + field("body");
            }
        return notices;
    }

    // TOCALIS's window once shown and given the focus by the window manager; 0 if never.
    quintptr StartTocalis(const QTemporaryDir& copy)
    {
        tocalis = std::make_unique<QProcess>();
        tocalis->setProcessEnvironment(Environment());
        tocalis->setWorkingDirectory(copy.path());
        tocalis->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tocalis->start(copy.filePath(QStringLiteral("TOCALIS.EXE")), {});
        if (!tocalis->waitForStarted(kWaitMs))
            return 0;
        quintptr window = 0;
        (void)QTest::qWaitFor(
            [&] {
                const QStringList found =
                    xsession::FindWindows(QStringLiteral("^Tocalis"), tocalis->processId());
                window = found.isEmpty() ? 0 : quintptr(found.front().toULongLong());
                return window != 0 && xsession::ActiveWindow() == window;
            },
            kWaitMs);
        return xsession::ActiveWindow() == window ? window : 0;
    }

private slots:
    void initTestCase()
    {
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
        for (const char* tool : {"dunst", "dunstctl"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        QVERIFY(QFile::exists(kDisk + QStringLiteral("/TOCALIS.EXE")));
    }

    // A server of its own for each row, so that its history holds that row's notice only.
    void init()
    {
        bus = std::make_unique<PrivateBus>();
        QVERIFY2(bus->Started(), qPrintable(bus->SkipReason()));
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        for (const char* sub : {"config", "data", "run"})
            QVERIFY(QDir(home->path()).mkdir(QLatin1String(sub)));
        QCOMPARE(::chmod(QFile::encodeName(home->filePath(QStringLiteral("run"))), 0700), 0);
        const QString rc = home->filePath(QStringLiteral("dunstrc"));
        QFile file(rc);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kDunstrc) == kDunstrc.size());
        file.close();
        dunst = std::make_unique<QProcess>();
        dunst->setProcessEnvironment(Environment());
        dunst->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        dunst->setProcessChannelMode(QProcess::ForwardedChannels);
        dunst->start(QStringLiteral("dunst"), {QStringLiteral("-conf"), rc});
        QVERIFY2(dunst->waitForStarted(kWaitMs), "dunst is installed and does not start");
        QTRY_VERIFY2_WITH_TIMEOUT(Displayed() == 0 || dunst->state() == QProcess::NotRunning,
                                  "dunst does not answer on the bus", kWaitMs);
        QVERIFY2(dunst->state() == QProcess::Running, "dunst ended at its start");
    }

    void cleanup()
    {
        for (QProcess* p : {tocalis.get(), dunst.get()})
            if (p) {
                p->kill();
                p->waitForFinished(kWaitMs);
            }
        tocalis.reset();
        dunst.reset();
        bus.reset();
        home.reset();
    }

    void noticeGoneWithTheRing_data()
    {
        QTest::addColumn<Silence>("how");
        QTest::addColumn<unsigned long>("key");
        const unsigned long none = 0, end = XK_End, suppr = XK_Delete, space = XK_space;
        QTest::addRow("Arrêter chosen on the notice") << Silence::Action << none;
        QTest::addRow("End") << Silence::Key << end;
        QTest::addRow("Suppr") << Silence::Key << suppr;
        QTest::addRow("Space") << Silence::Key << space;
        QTest::addRow("the program told to end") << Silence::Terminate << none;
    }
    void noticeGoneWithTheRing()
    {
        QFETCH(Silence, how);
        QFETCH(unsigned long, key);
        QTemporaryDir copy;
        for (const char* name : {"TOCALIS.EXE", "TOCALIHP.HLP"})
            QVERIFY(QFile::copy(kDisk + u'/' + QLatin1String(name),
                                copy.filePath(QLatin1String(name))));
        QVERIFY2(StartTocalis(copy), "TOCALIS shows no window that takes the keys");

        for (const unsigned long k : {XK_F3, XK_Tab, XK_0, XK_0, XK_0, XK_0, XK_0, XK_1, XK_Return})
            xsession::Key(k);
        QTRY_COMPARE_WITH_TIMEOUT(Displayed(), 1, kWaitMs);
        QCOMPARE(History(), QStringList());

        switch (how) {
        case Silence::Action:
            QVERIFY(Dunstctl({QStringLiteral("action"), QStringLiteral("0")}));
            break;
        case Silence::Key:
            xsession::Key(key);
            break;
        case Silence::Terminate:
            tocalis->terminate();
            QVERIFY(tocalis->waitForFinished(kWaitMs));
            break;
        }
        QTRY_COMPARE_WITH_TIMEOUT(Displayed(), 0, kWaitMs);
        const QStringList history = History();
        QCOMPARE(history.size(), 1);
        QVERIFY2(history.front().startsWith(QStringLiteral("Tocalis|Tocalis|Minuterie terminée ")),
                 qPrintable(history.front()));
        if (how != Silence::Terminate)
            QCOMPARE(tocalis->state(), QProcess::Running);
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestNoticeDunst)

#include "tst_notice_dunst.moc"
