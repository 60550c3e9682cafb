// PROGMAN run for real, in temporary XDG directories, driven through the DDE client.
#include "desktopentry.h"
#include "platform/dde/ddeclient.h"
#include "platform/dde/ddewire.h"
#include "platform/sound/library.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::TDdeClientConv;

namespace {

const QString kProgman = QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR "/PROGMAN");
const QString kWinhelp = QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR "/WINHELP");

// As the installer sends them: the macro, CR LF, a terminating zero.
QByteArray Command(const QByteArray& macro) { return macro + "\r\n" + QByteArray(1, '\0'); }

bool Send(const QByteArray& macro, bool wait = false)
{
    TDdeClientConv conv;
    return conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")) &&
           conv.ExecuteMacro(Command(macro), wait);
}

// The PROGMAN processes whose environment names `runtimeDir`: those this test started.
QList<pid_t> ProgmanPids(const QString& runtimeDir)
{
    QList<pid_t> pids;
    const QByteArray wanted = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeDir);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != kProgman)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(wanted))
            pids << pid;
    }
    return pids;
}

}  // namespace

class TestProgman : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installSequenceMakesValidMenuEntries();
    void deleteSentBeforeCreateIsCarriedOutFirst();
    void hostileCommandLineStaysInItsEntry_data();
    void hostileCommandLineStaysInItsEntry();
    void hostileGroupNameStaysInMenuDirectories();
    void addItemWithoutGroupFails();
    void clientStartsProgmanWhenNoneRuns();
    void retryIsBoundedWhenTheProgramNeverAnswers();
    void standsDownWhenAnotherServerAnswers();
    void secondProgmanStandsDown();
    void quitsWhenIdle();
    void socketIsPrivateAndShort();

private:
    std::unique_ptr<QProcess> StartProgman(const QStringList& args = {});
    QString Apps() const { return root_->filePath(QStringLiteral("data/applications")); }
    QString Entry(const QString& name) const { return Apps() + u'/' + name; }
    QString Home() const { return root_->filePath(QStringLiteral("home")); }

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<QProcess> progman_;
};

void TestProgman::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    for (const char* dir : {"run", "data", "config/tocalis", "home/TOCALIS"})
        QVERIFY(QDir().mkpath(root_->filePath(QString::fromLatin1(dir))));
    QVERIFY(QFile::setPermissions(root_->filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile drives(root_->filePath(QStringLiteral("config/tocalis/drives.ini")));
    QVERIFY(drives.open(QIODevice::WriteOnly));
    drives.write("[Drives]\nC=" + QFile::encodeName(Home()) + "\n");
    drives.close();
    for (const char* file : {"TOCALIS.EXE", "TOCALIHP.HLP"}) {
        QFile f(Home() + QStringLiteral("/TOCALIS/") + QString::fromLatin1(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The client computes the socket from its own environment, and PROGMAN inherits it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root_->filePath(QStringLiteral("run"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_->filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_->filePath(QStringLiteral("config"))));
    qputenv("HOME", QFile::encodeName(Home()));
    platform::SetLibrarySearchDirs({QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR)});
    TDdeClientConv::SetStartWait(5000);
}

void TestProgman::cleanup()
{
    if (progman_) {
        progman_->kill();
        progman_->waitForFinished(5000);
        progman_.reset();
    }
    for (const pid_t pid : ProgmanPids(root_->filePath(QStringLiteral("run"))))
        ::kill(pid, SIGTERM);
    root_.reset();
}

std::unique_ptr<QProcess> TestProgman::StartProgman(const QStringList& args)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root_->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), Home());
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(kProgman, args);
    if (!process->waitForStarted(5000))
        return nullptr;
    return process;
}

namespace {

QString SocketFile()
{
    return platform::dde::SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
}

}  // namespace

void TestProgman::installSequenceMakesValidMenuEntries()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    // The installer's group step, one conversation per command, none awaited.
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]"));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]"));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]"));
    const QString help = Entry(QStringLiteral("tocalis-tocalis_tocalihp.desktop"));
    const QString program = Entry(QStringLiteral("tocalis-tocalis_tocalis.desktop"));
    const QString directory =
        root_->filePath(QStringLiteral("data/desktop-directories/tocalis-tocalis.directory"));
    const QString menu =
        root_->filePath(QStringLiteral("config/menus/applications-merged/tocalis-tocalis.menu"));
    QTRY_VERIFY(QFileInfo::exists(program) && QFileInfo::exists(help));

    for (const QString& file : {help, program, directory})
        QCOMPARE(testing::ValidateDesktopFile(file), QString());
    QCOMPARE(testing::Value(testing::ReadEntry(directory), QStringLiteral("Name")),
             QStringLiteral("TOCALIS"));

    const QString folder = Home() + QStringLiteral("/TOCALIS");
    const struct {
        QString file, name;
        QStringList argv;
    } expected[] = {
        {help, QStringLiteral("TOCALIHP"), {kWinhelp, folder + QStringLiteral("/TOCALIHP.HLP")}},
        {program, QStringLiteral("TOCALIS"), {folder + QStringLiteral("/TOCALIS.EXE")}},
    };
    for (const auto& e : expected) {
        const auto keys = testing::ReadEntry(e.file);
        QCOMPARE(testing::Value(keys, QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(testing::Value(keys, QStringLiteral("Name")), e.name);
        QCOMPARE(testing::Value(keys, QStringLiteral("Path")), folder);
        bool fieldCode = false, bad = false;
        QCOMPARE(testing::SplitExec(testing::Value(keys, QStringLiteral("Exec")), fieldCode, bad),
                 e.argv);
        QVERIFY(!fieldCode && !bad);
    }

    QFile menuFile(menu);
    QVERIFY(menuFile.open(QIODevice::ReadOnly));
    const QByteArray xml = menuFile.readAll();
    QVERIFY(xml.contains("<Directory>tocalis-tocalis.directory</Directory>"));
    QVERIFY(xml.contains("<Filename>tocalis-tocalis_tocalihp.desktop</Filename>"));
    QVERIFY(xml.contains("<Filename>tocalis-tocalis_tocalis.desktop</Filename>"));
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));

    // The uninstall's command takes all of it away again.
    QVERIFY(Send("[DeleteGroup(TOCALIS)]", true));
    for (const QString& file : {help, program, directory, menu})
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
}

void TestProgman::deleteSentBeforeCreateIsCarriedOutFirst()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]"));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\OLD.EXE,\"OLD\",,0)]", true));
    QVERIFY(QFileInfo::exists(Entry(QStringLiteral("tocalis-tocalis_old.desktop"))));

    // The delete's conversation is still open when the create's arrives and ends.
    TDdeClientConv first;
    QVERIFY(first.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(first.ExecuteMacro(Command("[DeleteGroup(TOCALIS)]"), false));
    TDdeClientConv second;
    QVERIFY(second.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(second.ExecuteMacro(Command("[CreateGroup(TOCALIS,TOCALIS)]"), false));
    second.CloseLink();
    first.CloseLink();
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]", true));

    QVERIFY(QFileInfo::exists(
        root_->filePath(QStringLiteral("data/desktop-directories/tocalis-tocalis.directory"))));
    QVERIFY(QFileInfo::exists(Entry(QStringLiteral("tocalis-tocalis_tocalis.desktop"))));
    QVERIFY(!QFileInfo::exists(Entry(QStringLiteral("tocalis-tocalis_old.desktop"))));
}

void TestProgman::hostileCommandLineStaysInItsEntry_data()
{
    QTest::addColumn<QByteArray>("commandLine");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QStringList>("args");  // what the program must get after its path
    QTest::addRow("new keys by line ends")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE\nExec=sh -c id\r\nTerminal=true") << QByteArray("T")
        << QStringList{"Exec=sh", "-c", "id", "Terminal=true"};
    QTest::addRow("shell and field codes")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE ;rm -rf ~ `id` $(id) %f %u %% \"q\" 'a' \\x")
        << QByteArray("T")
        << QStringList{";rm", "-rf", "~", "`id`", "$(id)", "%f", "%u", "%%", "\"q\"", "'a'", "\\x"};
    QTest::addRow("hostile program path")
        << QByteArray("C:\\TOCALIS\\A\"B`id`$(id)%k.EXE") << QByteArray("T") << QStringList{};
    QTest::addRow("hostile title") << QByteArray("C:\\TOCALIS\\TOCALIS.EXE")
                                   << QByteArray("T\nExec=rm -rf ~\\n%f") << QStringList{};
}

void TestProgman::hostileCommandLineStaysInItsEntry()
{
    QFETCH(QByteArray, commandLine);
    QFETCH(QByteArray, title);
    QFETCH(QStringList, args);
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]"));
    QVERIFY(Send("[AddItem(" + commandLine + ",\"" + title + "\",,0)]", true));

    const QStringList files = QDir(Apps()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString file = Entry(files.first());
    QCOMPARE(testing::ValidateDesktopFile(file), QString());
    const auto keys = testing::ReadEntry(file);
    QStringList names;
    for (const auto& key : keys)
        names << key.first;
    QCOMPARE(names, (QStringList{"Type", "Name", "Exec", "Path", "Terminal"}));
    QCOMPARE(testing::Value(keys, QStringLiteral("Terminal")), QStringLiteral("false"));
    QVERIFY(!testing::Value(keys, QStringLiteral("Name")).contains(u'\n'));

    bool fieldCode = false, bad = false;
    const QStringList argv =
        testing::SplitExec(testing::Value(keys, QStringLiteral("Exec")), fieldCode, bad);
    QVERIFY(!fieldCode);
    QVERIFY(!bad);
    QVERIFY(!argv.isEmpty());
    const QString dosProgram = QString::fromUtf8(commandLine)
                                   .split(u'\n')
                                   .first()
                                   .split(u' ')
                                   .first()
                                   .mid(QStringLiteral("C:\\TOCALIS\\").size());
    QCOMPARE(argv.first(), Home() + QStringLiteral("/TOCALIS/") + dosProgram);
    QCOMPARE(argv.mid(1), args);
}

void TestProgman::hostileGroupNameStaysInMenuDirectories()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(../../x,../../x)]", true));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"../../../y\",,0)]", true));
    QVERIFY(Send("[CreateGroup(\"/etc/passwd\",\"/etc/passwd\")]", true));

    const QStringList allowed{Apps(), root_->filePath(QStringLiteral("data/desktop-directories")),
                              root_->filePath(QStringLiteral("config/menus/applications-merged"))};
    int written = 0;
    QDirIterator it(root_->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString dir = info.absolutePath();
        if (dir.startsWith(root_->filePath(QStringLiteral("run"))) ||
            dir.startsWith(root_->filePath(QStringLiteral("config/tocalis"))) ||
            dir.startsWith(Home()))
            continue;
        QVERIFY2(allowed.contains(dir), qPrintable(info.filePath()));
        QVERIFY2(info.fileName().startsWith(QStringLiteral("tocalis-")),
                 qPrintable(info.filePath()));
        QCOMPARE(
            testing::ValidateDesktopFile(info.filePath()).isEmpty() || info.suffix() == u"menu",
            true);
        ++written;
    }
    QCOMPARE(written, 5);  // two directory entries, two menus, one item
    QVERIFY(!QFileInfo::exists(root_->filePath(QStringLiteral("x"))));

    QVERIFY(Send("[DeleteGroup(../../x)]", true));
    QVERIFY(Send("[DeleteGroup(\"/etc/passwd\")]", true));
    QCOMPARE(QDir(Apps()).entryList(QDir::Files), QStringList());
}

void TestProgman::addItemWithoutGroupFails()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(!Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]", true));
    QVERIFY(!Send("[DeleteGroup(NEVER)]", true));
    QVERIFY(!Send("[CreateGroup(TOCALIS", true));  // not a macro
    QVERIFY(!Send("[AddItem(Q:\\NODRIVE.EXE,\"Q\",,0)]", true));
    QVERIFY(Send("[CreateGroup(TOCALIS)][ShowGroup(TOCALIS,1)]", true));
    QVERIFY(!QDir(Apps()).exists() || QDir(Apps()).entryList(QDir::Files).isEmpty());
}

void TestProgman::clientStartsProgmanWhenNoneRuns()
{
    QVERIFY(!QFileInfo::exists(SocketFile()));
    TDdeClientConv conv;
    QVERIFY(conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(conv.ExecuteMacro(Command("[CreateGroup(TOCALIS,TOCALIS)]"), true));
    conv.CloseLink();
    QVERIFY(QFileInfo::exists(
        root_->filePath(QStringLiteral("data/desktop-directories/tocalis-tocalis.directory"))));

    // Started detached: a session of its own, nothing inherited on its standard files.
    const QList<pid_t> pids = ProgmanPids(root_->filePath(QStringLiteral("run")));
    QCOMPARE(pids.size(), 1);
    QCOMPARE(::getsid(pids.first()), pids.first());
    for (int fd = 0; fd <= 2; ++fd) {
        QCOMPARE(
            QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pids.first()).arg(fd)).symLinkTarget(),
            QStringLiteral("/dev/null"));
    }
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pids.first()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    QCOMPARE(cmdline.readAll(), QFile::encodeName(kProgman) + QByteArray("\0PROGMAN\0", 9));
}

void TestProgman::retryIsBoundedWhenTheProgramNeverAnswers()
{
    // A PROGMAN that starts but never listens, and a search path that has none at all.
    const QString fake = root_->filePath(QStringLiteral("fake"));
    QVERIFY(QDir().mkpath(fake));
    QFile script(fake + QStringLiteral("/PROGMAN"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho started >> \"$0.log\"\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    TDdeClientConv::SetStartWait(500);

    platform::SetLibrarySearchDirs({fake});
    QElapsedTimer clock;
    clock.start();
    TDdeClientConv conv;
    QVERIFY(!conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(clock.elapsed() < 4000);
    QFile log(fake + QStringLiteral("/PROGMAN.log"));
    QTRY_VERIFY(log.exists());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("started\n"));  // started once, not again and again
    QVERIFY(!conv.ExecuteMacro(Command("[CreateGroup(TOCALIS,TOCALIS)]"), false));

    platform::SetLibrarySearchDirs({root_->filePath(QStringLiteral("home"))});
    QVERIFY(QDir::setCurrent(QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR)));  // never searched
    QVERIFY(!conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(ProgmanPids(root_->filePath(QStringLiteral("run"))).isEmpty());
}

void TestProgman::standsDownWhenAnotherServerAnswers()
{
    QLocalServer other;
    other.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(other.listen(SocketFile()));
    auto progman = StartProgman();
    QVERIFY(progman);
    QVERIFY(progman->waitForFinished(10000));
    QCOMPARE(progman->exitStatus(), QProcess::NormalExit);
    QCOMPARE(progman->exitCode(), 0);
    QVERIFY(other.waitForNewConnection(1000));  // it asked, and was answered
    QLocalSocket client;
    client.connectToServer(SocketFile());
    QVERIFY(client.waitForConnected(1000));
    QVERIFY(other.waitForNewConnection(1000));  // the name still leads to the first server
}

void TestProgman::secondProgmanStandsDown()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    auto second = StartProgman();
    QVERIFY(second);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(progman_->state(), QProcess::Running);
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
}

void TestProgman::quitsWhenIdle()
{
    auto progman = StartProgman(
        {QStringLiteral("--idle-timeout"), QStringLiteral("1"), QStringLiteral("PROGMAN")});
    QVERIFY(progman);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));  // a conversation starts it over
    QVERIFY(progman->waitForFinished(10000));
    QCOMPARE(progman->exitStatus(), QProcess::NormalExit);
    QCOMPARE(progman->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(SocketFile()));

    auto wrong = StartProgman({QStringLiteral("--idle-timeout"), QStringLiteral("soon")});
    QVERIFY(wrong);
    QVERIFY(wrong->waitForFinished(10000));
    QCOMPARE(wrong->exitCode(), 2);
}

void TestProgman::socketIsPrivateAndShort()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(SocketFile()).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(st.st_uid, ::getuid());
    QVERIFY(QFile::encodeName(SocketFile()).size() < 108);
    QVERIFY(SocketFile().startsWith(root_->filePath(QStringLiteral("run")) + u'/'));
}

QTEST_GUILESS_MAIN(TestProgman)
#include "tst_progman.moc"
