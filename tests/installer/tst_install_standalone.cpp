// An installation stands on its own. INSTALL runs from a copy of the build's disk in a
// temporary directory (the disk carries the platform beside INSTALL.EXE), with the real
// conversation and PROGMAN; then the copy is deleted, and the installed program and its
// help are started as the menu entries say, with the build and source trees hidden from
// them. They must find their platform where it was installed, and nothing in those trees.
#include "installer/installe.h"
#include "platform/dos/drives.h"
#include "platform/files/filenames.h"
#include "platform/gui/msgdlg.h"
#include "platform/audio/tonebeep.h"
#include "platform/sound/library.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include <cerrno>
#include <signal.h>
#include <sys/stat.h>

namespace {

const QString kDisk = QStringLiteral(TOCALIS_DISK_DIR);
const QString kBuildTree = QStringLiteral(TOCALIS_BUILD_TREE);
const QString kSourceTree = QStringLiteral(TOCALIS_SOURCE_TREE);

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The Exec and Path of a desktop entry, split as the desktop does for our simple quoting.
struct Launch {
    QStringList argv;
    QString folder;
};

Launch ReadLaunch(const QString& entry)
{
    Launch launch;
    for (const QByteArray& line : Read(entry).split('\n')) {
        if (line.startsWith("Path="))
            launch.folder = QString::fromUtf8(line.mid(5));
        if (!line.startsWith("Exec="))
            continue;
        // Every argument is written in double quotes, with \ before " ` $ and \.
        const QString exec = QString::fromUtf8(line.mid(5)).replace(QStringLiteral("\\\\"), "\\");
        QString arg;
        bool quoted = false;
        for (qsizetype i = 0; i < exec.size(); ++i) {
            const QChar c = exec[i];
            if (c == u'"') {
                if (quoted)
                    launch.argv << arg;
                arg.clear();
                quoted = !quoted;
            } else if (quoted && c == u'\\' && i + 1 < exec.size()) {
                arg += exec[++i];
            } else if (quoted) {
                arg += c;
            }
        }
    }
    return launch;
}

// The files a process has mapped: its program and every library it loaded.
QStringList MappedFiles(qint64 pid)
{
    QStringList files;
    for (const QByteArray& line : Read(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash >= 0 && !files.contains(QString::fromUtf8(line.mid(slash + 1))))
            files << QString::fromUtf8(line.mid(slash + 1));
    }
    return files;
}

bool Under(const QString& path, const QString& dir)
{
    return path == dir || path.startsWith(dir + u'/');
}

}  // namespace

class TstInstallStandalone : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString disk, c, dataHome, configHome, runtime;
    QStringList boxes;
    // Set up by initTestCase and WriteDrives, put back when the test object goes.
    std::optional<platform::dos::ScopedDriveTable> table;
    std::optional<platform::ScopedLibrarySearchDirs> searchDirs;
    std::optional<platform::ScopedMessageBoxHook> boxHook;
    bool hidden = false;  // the trees could be hidden from the installed programs

    // C:'s root as bytes: a name that is not UTF-8 is a drive like any other.
    void WriteDrives(const QByteArray& cRoot)
    {
        QFile drives(configHome + "/tocalis/drives.ini");
        QVERIFY(drives.open(QIODevice::WriteOnly | QIODevice::Truncate));
        drives.write("[Drives]\nA=" + QFile::encodeName(disk) + "\nC=" + cRoot + "\n");
        drives.close();
        table.emplace(platform::dos::ReadDriveTable(drives.fileName()));
    }

    void Install()
    {
        TForm1 form;  // the real conversation with PROGMAN
        form.show();
        QTest::mouseClick(form.ButtonContinuer, Qt::LeftButton);
        QTest::mouseClick(form.ButtonInstaller, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }

    // Starts `launch` as the desktop would, in a mount namespace where the build and the
    // source trees are empty, when this machine allows one.
    std::unique_ptr<QProcess> Start(const Launch& launch)
    {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(launch.folder);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", "unix:/nonexistent/tocalis-no-sound-server");
        process->setProcessEnvironment(env);
        if (hidden) {
            process->start("unshare",
                           QStringList{"--mount", "--propagation", "private", "--", "sh", "-c",
                                       "mount -t tmpfs none \"$0\" && "
                                       "{ [ ! -d \"$1\" ] || mount -t tmpfs none \"$1\"; } && "
                                       "shift && exec \"$@\"",
                                       kSourceTree, kBuildTree} +
                               launch.argv);
        } else {
            process->start(launch.argv.first(), launch.argv.mid(1));
        }
        if (!process->waitForStarted(10000))
            return nullptr;
        return process;
    }

    // Ends the PROGMAN that the conversation started for this test's runtime directory.
    void StopProgman()
    {
        const QByteArray mark = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime);
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            if (pid.toInt() > 0 && Read("/proc/" + pid + "/environ").split('\0').contains(mark) &&
                QFileInfo("/proc/" + pid + "/exe").symLinkTarget().endsWith("/PROGMAN"))
                ::kill(pid.toInt(), SIGTERM);
        }
    }

    QString ProgmanExe()
    {
        const QByteArray mark = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime);
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            const QString exe = QFileInfo("/proc/" + pid + "/exe").symLinkTarget();
            if (pid.toInt() > 0 && exe.endsWith("/PROGMAN") &&
                Read("/proc/" + pid + "/environ").split('\0').contains(mark))
                return exe + u'|' + QFileInfo("/proc/" + pid + "/cwd").symLinkTarget();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        disk = tmp.filePath("disk");
        c = tmp.filePath("c");
        dataHome = tmp.filePath("data");
        configHome = tmp.filePath("config");
        runtime = tmp.filePath("run");
        for (const QString& d : {disk, c, dataHome, configHome + "/tocalis", runtime})
            QVERIFY(QDir().mkpath(d));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        qputenv("HOME", QFile::encodeName(tmp.filePath("home")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        QVERIFY(QDir().mkpath(tmp.filePath("home")));

        // A copy of the whole disk, as a user would copy it off the build.
        const QStringList onDisk = QDir(kDisk).entryList(QDir::Files);
        for (const char* name : TForm1::kJeuInstallation)
            QVERIFY2(onDisk.contains(name), name);
        for (const char* name : {"INSTALL.EXE", "PROGMAN", "WINHELP", "mmsystem.so"})
            QVERIFY2(onDisk.contains(name), name);
        for (const QString& name : onDisk)
            QVERIFY(QFile::copy(kDisk + u'/' + name, disk + u'/' + name));
        WriteDrives(QFile::encodeName(c));
        QVERIFY(QDir::setCurrent(disk));  // cd disk && ./INSTALL.EXE

        // INSTALL.EXE run from there searches beside itself, then the installed platform:
        // the build's is not on its way.
        const QStringList search = platform::PlatformSearchDirs(disk);
        QCOMPARE(search,
                 (QStringList{disk, platform::UserPlatformDir(), platform::SystemPlatformDir()}));
        QCOMPARE(platform::UserPlatformDir(), dataHome + "/tocalis/platform");
        searchDirs.emplace(search);

        boxHook.emplace([this](const platform::MessageBoxRecord& box) {
            boxes << box.text;
            return int(platform::mrOk);
        });
        QProcess probe;
        probe.start("unshare", {"--mount", "--propagation", "private", "--", "sh", "-c",
                                "mount -t tmpfs none \"$0\"", kBuildTree});
        hidden = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                 probe.exitCode() == 0;
        if (!hidden)
            qInfo(
                "no mount namespace here: the installed programs see the build tree, and only "
                "what they map shows that they do not use it");
    }

    void cleanupTestCase() { StopProgman(); }

    void installOutlivesItsDiskAndTheBuild()
    {
        Install();
        QCOMPARE(boxes, QStringList{"L'installation est maintenant terminée !"});

        // The platform is installed for the user, and PROGMAN runs from there, not from the
        // medium, in the root directory.
        const QString installed = dataHome + "/tocalis/platform";
        for (const QString name : {"PROGMAN", "WINHELP", "mmsystem.so"}) {
            QVERIFY2(Read(installed + u'/' + name) == Read(kDisk + u'/' + name), qPrintable(name));
            QVERIFY(QFileInfo(installed + u'/' + name).isExecutable());
        }
        QCOMPARE(ProgmanExe(), installed + "/PROGMAN|/");
        // The installed sound library carries the beep's tone as well as the WAV player.
        const platform::HINSTANCE mmsystem = platform::LoadLibrary(installed + "/mmsystem.so");
        QVERIFY(mmsystem >= 32);
        QVERIFY(platform::GetProcAddress(mmsystem, platform::kToneBeepEntry));
        QVERIFY(platform::GetProcAddress(mmsystem, "sndPlaySound"));
        platform::FreeLibrary(mmsystem);

        // The disk copy goes; the menu entries name only what stays.
        QVERIFY(QDir::setCurrent(tmp.path()));
        QVERIFY(QDir(disk).removeRecursively());
        const QString apps = dataHome + "/applications/";
        const Launch program = ReadLaunch(apps + "tocalis-tocalis_tocalis.desktop");
        const Launch help = ReadLaunch(apps + "tocalis-tocalis_tocalihp.desktop");
        QCOMPARE(program.argv, QStringList{c + "/TOCALIS/TOCALIS.EXE"});
        QCOMPARE(help.argv, (QStringList{installed + "/WINHELP", c + "/TOCALIS/TOCALIHP.HLP"}));
        QCOMPARE(program.folder, c + "/TOCALIS");

        // The program finds its sound library where the platform was installed.
        auto tocalis = Start(program);
        QVERIFY(tocalis);
        QStringList mapped;
        for (int i = 0; i < 600 && !mapped.join(u'\n').contains("mmsystem.so"); ++i) {
            QTest::qWait(50);
            mapped = MappedFiles(tocalis->processId());
        }
        QVERIFY2(mapped.contains(installed + "/mmsystem.so"), qPrintable(mapped.join(u'\n')));
        for (const QString& file : mapped) {
            QVERIFY2(!Under(file, kBuildTree) && !Under(file, kSourceTree) && !Under(file, disk),
                     qPrintable(file));
        }
        tocalis->kill();
        tocalis->waitForFinished(5000);

        // The help opens its file and stays. The installed viewer is replaced by the tests'
        // build of it, whose boxes are answered: one that cannot open its file ends at once.
        QVERIFY(QFile::remove(installed + "/WINHELP"));
        QVERIFY(QFile::copy(QStringLiteral(TOCALIS_ECHO_WINHELP), installed + "/WINHELP"));
        auto viewer = Start(help);
        QVERIFY(viewer);
        QVERIFY2(!viewer->waitForFinished(3000), "the help viewer ended");
        for (const QString& file : MappedFiles(viewer->processId())) {
            QVERIFY2(!Under(file, kBuildTree) && !Under(file, kSourceTree) && !Under(file, disk),
                     qPrintable(file));
        }
        viewer->kill();
        viewer->waitForFinished(5000);
    }

    void refusedItemsAreReported_data()
    {
        QTest::addColumn<QByteArray>("root");  // below the test's directory
        QTest::addRow("a control character") << QByteArray("c\x1b[2J");
        // Common on old French media; a desktop entry, which is UTF-8, cannot name it.
        QTest::addRow("a Latin-1 name") << QByteArray("caf\xe9");
    }

    // A drive whose directory PROGMAN cannot name in a desktop entry: it refuses the items,
    // and INSTALL, which awaits every answer, says so; no entry names another file.
    void refusedItemsAreReported()
    {
        QFETCH(QByteArray, root);
        disk = tmp.filePath("disk-") + QString::fromLatin1(QTest::currentDataTag()).left(4);
        QVERIFY(QDir().mkpath(disk));
        for (const QString& name : QDir(kDisk).entryList(QDir::Files))
            QVERIFY(QFile::copy(kDisk + u'/' + name, disk + u'/' + name));
        const QByteArray hostile = QFile::encodeName(tmp.path()) + '/' + root;
        QCOMPARE(::mkdir(hostile.constData(), 0755) == 0 || errno == EEXIST, true);
        WriteDrives(hostile);
        QVERIFY(QDir::setCurrent(disk));
        QVERIFY(QDir(dataHome + "/applications").removeRecursively());  // the first install's
        boxes.clear();
        Install();
        QCOMPARE(boxes,
                 (QStringList{"Création de l'icône impossible.", "Création de l'icône impossible.",
                              "L'installation est maintenant terminée !"}));
        QCOMPARE(QDir(dataHome + "/applications").entryList({"tocalis-*"}, QDir::Files),
                 QStringList());
        QVERIFY(QDir::setCurrent(tmp.path()));
    }
};

QTEST_MAIN(TstInstallStandalone)
#include "tst_install_standalone.moc"
