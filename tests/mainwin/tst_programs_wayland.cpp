// The real programs natively on Wayland, under a private headless weston: TOCALIS, INSTALL
// and WINHELP each show their first window there, TOCALIS in proportion with its caption
// following the clock and its settings written when it is told to end; `make run` (its
// script) takes Wayland where the session has it. What each program asked of the
// compositor is read from its own protocol log (WAYLAND_DEBUG), what it shows from the
// compositor's screenshots.
#include "tests/support/wayland.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <sys/stat.h>

using namespace testing_support;

namespace {

constexpr int kWaitMs = 30000;
const QString kDisk = QStringLiteral(TOCALIS_DISK_DIR);
const QString kScreens = QStringLiteral(TOCALIS_SCREENSHOT_DIR);
const QString kRunScript = QStringLiteral(TOCALIS_SOURCE_DIR "/scripts/run-tocalis.sh");

// What a program asked of the compositor, from its protocol log.
struct Protocol {
    QString file;

    QString Text() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The titles it gave its windows, in order.
    QStringList Titles() const
    {
        static const QRegularExpression re(
            QStringLiteral("-> xdg_toplevel@\\d+\\.set_title\\(\"(.*)\"\\)"));
        QStringList titles;
        for (auto it = re.globalMatch(Text()); it.hasNext();)
            titles << it.next().captured(1);
        return titles;
    }
    // True when a surface was committed after the last title was set: a frame drawn with it.
    bool CommitsAfterLastTitle() const
    {
        const QString text = Text();
        const qsizetype title = text.lastIndexOf(QStringLiteral(".set_title("));
        return title >= 0 && text.indexOf(QRegularExpression(QStringLiteral(
                                              "-> wl_surface@\\d+\\.commit\\(\\)")),
                                          title) > title;
    }
    // The last size it gave its window (window geometry: what the compositor shows).
    QSize LastGeometry() const
    {
        static const QRegularExpression re(QStringLiteral(
            "-> xdg_surface@\\d+\\.set_window_geometry\\(-?\\d+, -?\\d+, (\\d+), (\\d+)\\)"));
        QSize size;
        for (auto it = re.globalMatch(Text()); it.hasNext();) {
            const auto m = it.next();
            size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        }
        return size;
    }
};

// A directory of files copied from the installation disk.
struct Copy {
    QTemporaryDir dir;
    bool ok = true;
    explicit Copy(std::initializer_list<const char*> names, const QString& under = {})
    {
        const QString target = under.isEmpty() ? dir.path() : dir.filePath(under);
        ok = QDir().mkpath(target);
        for (const char* name : names)
            ok = ok && QFile::copy(kDisk + u'/' + QLatin1String(name),
                                   target + u'/' + QLatin1String(name));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
};

int Proportional(int width, double rapport) { return int(std::nearbyint(width * rapport)); }

}  // namespace

class TestProgramsWayland : public QObject {
    Q_OBJECT
private:
    std::vector<std::unique_ptr<QProcess>> running;
    std::unique_ptr<QTemporaryDir> home;

    // Starts `program` on the private desktop alone, its protocol logged to `log`.
    QProcess* Start(const QString& program, const QStringList& args, const QString& workingDir,
                    const QString& log, QProcessEnvironment env = wayland::ClientEnvironment())
    {
        auto process = std::make_unique<QProcess>();
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        env.insert(QStringLiteral("HOME"), home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home->filePath(QStringLiteral(".local/share")));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(workingDir);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(log);
        process->start(program, args);
        if (!process->waitForStarted(kWaitMs))
            return nullptr;
        running.push_back(std::move(process));
        return running.back().get();
    }

    // Where the compositor shows a window of `size`, once it does; empty if it never does.
    static QRect ShownAt(const QSize& size)
    {
        QRect shown;
        const bool seen = QTest::qWaitFor(
            [&] {
                shown = wayland::Shown(wayland::Screenshot());
                return shown.size() == size;
            },
            kWaitMs);
        return seen ? shown : QRect();
    }

    // The program's first window: titled as expected in its protocol log, and shown by the
    // compositor at the size the program gave it.
    static QRect FirstWindow(const Protocol& protocol, const QString& title)
    {
        const bool titled = QTest::qWaitFor(
            [&] {
                return protocol.Titles().contains(title) && protocol.LastGeometry().isValid() &&
                       wayland::Shown(wayland::Screenshot()).size() == protocol.LastGeometry();
            },
            kWaitMs);
        if (!titled) {
            qWarning() << "titles" << protocol.Titles() << "geometry" << protocol.LastGeometry()
                       << "shown" << wayland::Shown(wayland::Screenshot());
            return {};
        }
        return ShownAt(protocol.LastGeometry());
    }

private slots:
    void initTestCase()
    {
        if (!wayland::Active())
            QSKIP(qPrintable(wayland::SkipReason()));
        QVERIFY(QFile::exists(kDisk + QStringLiteral("/TOCALIS.EXE")));
    }
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
    }
    void cleanup()
    {
        for (auto& p : running) {
            p->kill();
            p->waitForFinished(kWaitMs);
        }
        running.clear();
        home.reset();
        QTRY_VERIFY_WITH_TIMEOUT(wayland::Shown(wayland::Screenshot()).isEmpty(), kWaitMs);
    }

    // TOCALIS in proportion; its caption, in the title bar that Qt draws, follows the clock
    // while nothing else in the window moves; told to end, it writes its settings.
    void tocalisShowsItsWindowAndKeepsItsSettings()
    {
        Copy copy({"TOCALIS.EXE", "TOCALIHP.HLP"});
        QVERIFY(copy.ok);
        {
            QFile ini(copy.Path(QStringLiteral("TOCALIS.INI")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Autre]\nx=1\n");
        }
        const Protocol protocol{home->filePath(QStringLiteral("tocalis.log"))};
        QProcess* p =
            Start(copy.Path(QStringLiteral("TOCALIS.EXE")), {}, copy.dir.path(), protocol.file);
        QVERIFY(p);
        QRect shown;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QSize g = protocol.LastGeometry();
                shown = wayland::Shown(wayland::Screenshot());
                return g.isValid() && g.height() == Proportional(g.width(), 0.5) &&
                       shown.size() == g;
            },
            kWaitMs));
        QVERIFY2(protocol.Titles().value(0).startsWith(QStringLiteral("Tocalis")),
                 qPrintable(protocol.Titles().join(u'|')));
        QVERIFY(wayland::SaveScreenshot(kScreens, QStringLiteral("wayland_tocalis_program")));

        // The caption changes with the second, and a frame follows each change: told through
        // the protocol, not through a title bar that may be too narrow to show the seconds.
        const int titled = int(protocol.Titles().size());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList titles = protocol.Titles();
                         return titles.size() > titled &&
                                titles.last().startsWith(QStringLiteral("Tocalis")) &&
                                titles.last() != titles.value(titled - 1) &&
                                protocol.CommitsAfterLastTitle();
                     },
                     kWaitMs),
                 qPrintable(protocol.Titles().join(u'|')));

        p->terminate();
        QVERIFY(p->waitForFinished(kWaitMs));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QFile ini(copy.Path(QStringLiteral("TOCALIS.INI")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray settings = ini.readAll();
        QVERIFY2(settings.contains("[Autre]") && settings.contains("[Preferences]") &&
                     settings.contains("Son_Continu=0") && settings.contains("[Minuterie]"),
                 settings.constData());
    }

    void installShowsItsWindow()
    {
        Copy disk({"INSTALL.EXE", "TOCALIS.EXE", "TOCALIHP.HLP", "TOCALIS.INI", "TOCALIS.DOC",
                   "MINUT.WAV", "REVEIL.WAV"});
        QVERIFY(disk.ok);
        const Protocol protocol{home->filePath(QStringLiteral("install.log"))};
        QVERIFY(
            Start(disk.Path(QStringLiteral("INSTALL.EXE")), {}, disk.dir.path(), protocol.file));
        QVERIFY(!FirstWindow(protocol, QStringLiteral("Installation")).isEmpty());
        QVERIFY(wayland::SaveScreenshot(kScreens, QStringLiteral("wayland_install")));
    }

    void winhelpShowsItsWindow()
    {
        Copy copy({"WINHELP", "TOCALIHP.HLP"});
        QVERIFY(copy.ok);
        QVERIFY(QFile::setPermissions(copy.Path(QStringLiteral("WINHELP")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const Protocol protocol{home->filePath(QStringLiteral("winhelp.log"))};
        QVERIFY(Start(copy.Path(QStringLiteral("WINHELP")),
                      {copy.Path(QStringLiteral("TOCALIHP.HLP")), QStringLiteral("10")},
                      copy.dir.path(), protocol.file));
        QVERIFY(QTest::qWaitFor([&] { return !protocol.Titles().isEmpty(); }, kWaitMs));
        const QString title = protocol.Titles().last();
        QVERIFY2(title.startsWith(QStringLiteral("Aide")), qPrintable(title));
        QVERIFY(!FirstWindow(protocol, title).isEmpty());
        QVERIFY(wayland::SaveScreenshot(kScreens, QStringLiteral("wayland_winhelp")));
    }

    void runScriptTakesWayland_data()
    {
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("desktop");
        QTest::addRow("Wayland session") << "wayland"
                                         << "";
        // Qt 6.4 takes X for a GNOME session, whatever its type.
        QTest::addRow("GNOME on Wayland") << "wayland"
                                          << "GNOME";
        QTest::addRow("compositor started by hand") << ""
                                                    << "";
    }

    // `make run` on a Wayland session: the session also has an X display (Xwayland), and the
    // program must still come up natively on Wayland. Here the X display is one that does
    // not exist: a program that took it would not start at all.
    void runScriptTakesWayland()
    {
        QFETCH(QString, sessionType);
        QFETCH(QString, desktop);
        Copy build({"TOCALIS.EXE", "TOCALIHP.HLP", "TOCALIS.INI", "TOCALIS.DOC", "MINUT.WAV",
                    "REVEIL.WAV"},
                   QStringLiteral("disk"));
        QVERIFY(build.ok);
        QProcessEnvironment env = wayland::ClientEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":65000"));
        for (const char* name : {"XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"})
            env.remove(QString::fromLatin1(name));
        if (!sessionType.isEmpty())
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), sessionType);
        if (!desktop.isEmpty())
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        const Protocol protocol{home->filePath(QStringLiteral("run.log"))};
        QProcess* p = Start(QStringLiteral("bash"), {kRunScript, build.dir.path()},
                            build.dir.path(), protocol.file, env);
        QVERIFY(p);
        const bool shown = QTest::qWaitFor(
            [&] {
                return !protocol.Titles().isEmpty() && protocol.LastGeometry().isValid() &&
                       wayland::Shown(wayland::Screenshot()).size() == protocol.LastGeometry();
            },
            kWaitMs);
        QVERIFY2(shown, qPrintable(protocol.Text().right(2000)));
        QVERIFY(protocol.Titles().first().startsWith(QStringLiteral("Tocalis")));
    }
};

TOCALIS_WAYLAND_TEST_MAIN(TestProgramsWayland)
#include "tst_programs_wayland.moc"
