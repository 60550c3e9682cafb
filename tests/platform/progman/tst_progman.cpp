// PROGMAN run for real, in temporary XDG directories, driven through the DDE client.
#include "desktopentry.h"
#include "platform/dde/ddeclient.h"
#include "platform/dde/ddewire.h"
#include "platform/sound/library.h"
#include "tests/support/startedprograms.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::TDdeClientConv;

namespace {

// ProgmanPids compares this path with the target of /proc/PID/exe, which the kernel reports with
// symbolic links resolved, so the build directory has to be given by its real path. The macro must
// be a string literal, as the two parts are joined at compile time.
const QString kProgman = QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR "/PROGMAN");
const QString kWinhelp = QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR "/WINHELP");

// As the installer sends them: the macro, CR LF, a terminating zero.
QByteArray Command(const QByteArray& macro) { return macro + "\r\n" + QByteArray(1, '\0'); }

// Opens a conversation for this one command and drops it on return. A link that cannot be made
// gives false without sending. With `wait` false, true says that the command was sent, not that it
// was carried out, so a test that looks at files sends its last command with `wait` true.
bool Send(const QByteArray& macro, bool wait = false)
{
    TDdeClientConv conv;
    return conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")) &&
           conv.ExecuteMacro(Command(macro), wait);
}

}  // namespace

class TestProgman : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installSequenceMakesValidMenuEntries();
    void helpItemNeedsTheInstalledViewer();
    void deleteSentBeforeCreateIsCarriedOutFirst();
    void hostileCommandLineStaysInItsEntry_data();
    void hostileCommandLineStaysInItsEntry();
    void controlCharacterInAPathIsRefused_data();
    void controlCharacterInAPathIsRefused();
    void pathThatIsNotUtf8IsRefused();
    void slowClientHoldsNobody();
    void trafficDoesNotMoveTheDeadline();
    void oversizedCommandDropsItsClient_data();
    void oversizedCommandDropsItsClient();
    void withdrawnCommandIsNotCarriedOut();
    void staleTemporariesGoAtTheNextWrite();
    void bidiMarksLeaveTitles_data();
    void bidiMarksLeaveTitles();
    void hostileGroupNameStaysInMenuDirectories();
    void addItemWithoutGroupFails();
    void followsChangesOfTheDriveTable();
    void driveTableThatIsAFifoHangsNothing();
    void leavesTheDirectoryItStartedIn();
    void clientStartsProgmanWhenNoneRuns();
    void retryIsBoundedWhenTheProgramNeverAnswers();
    void standsDownWhenAnotherServerAnswers();
    void secondProgmanStandsDown();
    void quitsWhenIdle();
    void noCommandIsLostAtTheIdleExit();
    void newServerWaitsUntilTheOldOneLeft();
    void socketIsPrivateAndShort();

private:
    // Starts the build's PROGMAN directly, without the client. The result is null when the process
    // could not be started, and an empty `home` stands for Home(). A started process may not be
    // listening yet, so callers wait for SocketFile() before they send.
    std::unique_ptr<QProcess> StartProgman(const QStringList& args = {},
                                           const QString& workingDir = {},
                                           const QString& home = {});
    void WriteDrives(const QString& cRoot);
    // The help viewer as installed for this user (a copy of the build's).
    QString InstalledWinhelp() const
    {
        // This lies under the XDG_DATA_HOME that init() sets, so the copy is found through the
        // environment and not through the place of the PROGMAN that runs.
        return root_->filePath(QStringLiteral("data/tocalis/platform/WINHELP"));
    }
    // init() does not make this directory. Until an item is written it may be missing, and listing
    // it then gives an empty list.
    QString Apps() const { return root_->filePath(QStringLiteral("data/applications")); }
    QString Entry(const QString& name) const { return Apps() + u'/' + name; }
    QString Home() const { return root_->filePath(QStringLiteral("home")); }

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<QProcess> progman_;
    // Each test's own: what the conversations start, where they find it, how long they wait.
    std::optional<testing_support::StartedPrograms> started_;
    std::optional<platform::ScopedLibrarySearchDirs> search_;
    std::optional<platform::ScopedDdeStartWait> startWait_;
};

void TestProgman::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    for (const char* dir : {"run", "data", "config/tocalis", "home/TOCALIS"})
        QVERIFY(QDir().mkpath(root_->filePath(QString::fromLatin1(dir))));
    QVERIFY(QFile::setPermissions(root_->filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    WriteDrives(Home());
    QVERIFY(QDir().mkpath(QFileInfo(InstalledWinhelp()).absolutePath()));
    QVERIFY(QFile::copy(kWinhelp, InstalledWinhelp()));
    for (const char* file : {"TOCALIS.EXE", "TOCALIHP.HLP"}) {
        QFile f(Home() + QStringLiteral("/TOCALIS/") + QString::fromLatin1(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The client computes the socket from its own environment, and PROGMAN inherits it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root_->filePath(QStringLiteral("run"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_->filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_->filePath(QStringLiteral("config"))));
    qputenv("HOME", QFile::encodeName(Home()));
    started_.emplace();
    search_.emplace(QStringList{QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR)});
    startWait_.emplace(5000);
}

void TestProgman::cleanup()
{
    if (progman_) {
        progman_->kill();
        progman_->waitForFinished(5000);
        progman_.reset();
    }
    started_->Terminate();
    started_.reset();
    startWait_.reset();
    search_.reset();
    root_.reset();
}

void TestProgman::WriteDrives(const QString& cRoot)
{
    // QSaveFile writes to a temporary file and renames it on commit. A PROGMAN that reads the
    // table while a test changes it gets the old one or the new one, not half of either.
    QSaveFile drives(root_->filePath(QStringLiteral("config/tocalis/drives.ini")));
    QVERIFY(drives.open(QIODevice::WriteOnly));
    drives.write("[Drives]\nC=" + QFile::encodeName(cRoot) + "\n");
    QVERIFY(drives.commit());
}

std::unique_ptr<QProcess> TestProgman::StartProgman(const QStringList& args,
                                                    const QString& workingDir, const QString& home)
{
    auto process = std::make_unique<QProcess>();
    if (!workingDir.isEmpty())
        process->setWorkingDirectory(workingDir);
    // The XDG variables repeat what init() put into this process's own environment, so the server
    // listens where the client looks. HOME is the one a test may replace.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root_->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), home.isEmpty() ? Home() : home);
    process->setProcessEnvironment(env);
    // What PROGMAN writes to its standard error appears in the test's own output, next to the
    // failure it may explain.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(kProgman, args);
    // True says that the program runs, not that its socket exists. A command sent too early would
    // find no server, and the client would start another PROGMAN by itself.
    if (!process->waitForStarted(5000))
        return nullptr;
    return process;
}

namespace {

// Computed anew at each call, because the runtime directory differs from test to test. The value
// is right once init() has set XDG_RUNTIME_DIR.
QString SocketFile()
{
    return platform::dde::SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
}

}  // namespace

void TestProgman::installSequenceMakesValidMenuEntries()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    // Polls until the socket appears, for five seconds by default. Without it the first Send could
    // reach the client's own starting of PROGMAN, and progman_ would not be the server under test.
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    // The installer's group step, one conversation per command. Commands are carried out in
    // the order they came, so the answer to the last says that all three are done.
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]"));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]"));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]", true));
    // An entry's file name is "tocalis-", the group, an underscore and the title, the last two in
    // lower case: group TOCALIS and title TOCALIHP give tocalis-tocalis_tocalihp.desktop.
    const QString help = Entry(QStringLiteral("tocalis-tocalis_tocalihp.desktop"));
    const QString program = Entry(QStringLiteral("tocalis-tocalis_tocalis.desktop"));
    const QString directory =
        root_->filePath(QStringLiteral("data/desktop-directories/tocalis-tocalis.directory"));
    const QString menu =
        root_->filePath(QStringLiteral("config/menus/applications-merged/tocalis-tocalis.menu"));
    QVERIFY(QFileInfo::exists(program) && QFileInfo::exists(help));

    // Comparing with an empty string, where a plain check would do, prints the validator's
    // complaints when a file fails.
    for (const QString& file : {help, program, directory})
        QCOMPARE(testing::ValidateDesktopFile(file), QString());
    QCOMPARE(testing::Value(testing::ReadEntry(directory), QStringLiteral("Name")),
             QStringLiteral("TOCALIS"));

    const QString folder = Home() + QStringLiteral("/TOCALIS");
    const struct {
        QString file, name;
        QStringList argv;
    } expected[] = {
        // The installed viewer, never the build's one beside this PROGMAN.
        {help,
         QStringLiteral("TOCALIHP"),
         {InstalledWinhelp(), folder + QStringLiteral("/TOCALIHP.HLP")}},
        {program, QStringLiteral("TOCALIS"), {folder + QStringLiteral("/TOCALIS.EXE")}},
    };
    // The DOS path has to come out as a host path. With C: at Home(), C:\TOCALIS\TOCALIHP.HLP
    // becomes the file below `folder`, handed to the viewer as its single argument, while the
    // program is started by its own path and has no argument.
    for (const auto& e : expected) {
        const auto keys = testing::ReadEntry(e.file);
        QCOMPARE(testing::Value(keys, QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(testing::Value(keys, QStringLiteral("Name")), e.name);
        QCOMPARE(testing::Value(keys, QStringLiteral("Path")), folder);
        bool fieldCode = false, bad = false;
        // The split vector is compared as a whole, so an argument too many fails as well.
        // SplitExec clears both flags when it starts, so they speak for this entry alone.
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
    // atEnd() is true after an error as well as at the end of the document, so the loop ends
    // either way and hasError() tells whether the menu is well-formed XML.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));

    // The uninstall's command takes all of it away again.
    QVERIFY(Send("[DeleteGroup(TOCALIS)]", true));
    // The menu and the directory entry have to go too; a leftover of either could keep an empty
    // group in the desktop's menu.
    for (const QString& file : {help, program, directory, menu})
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
}

void TestProgman::helpItemNeedsTheInstalledViewer()
{
    QVERIFY(QFile::remove(InstalledWinhelp()));
    progman_ = StartProgman();  // the build's PROGMAN, with the build's WINHELP beside it
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
    // The answer is a failure although a WINHELP lies beside the running PROGMAN: an entry that
    // named that one would depend on the build directory.
    QVERIFY(!Send("[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]", true));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]", true));
    // The refused item has left no entry behind, and the program's item was not held up by it.
    QCOMPARE(QDir(Apps()).entryList(QDir::Files),
             QStringList{QStringLiteral("tocalis-tocalis_tocalis.desktop")});

    // Installed while PROGMAN runs: the next item finds it.
    QVERIFY(QFile::copy(kWinhelp, InstalledWinhelp()));
    // PROGMAN was not restarted, so this passes only when the viewer is looked for at the time of
    // the item and an earlier failure is not remembered.
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]", true));
    const auto keys = testing::ReadEntry(Entry(QStringLiteral("tocalis-tocalis_tocalihp.desktop")));
    bool fieldCode = false, bad = false;
    // value(0) gives an empty string when the vector is empty, so a missing Exec shows up as a
    // failed comparison and not as an access past the end.
    QCOMPARE(
        testing::SplitExec(testing::Value(keys, QStringLiteral("Exec")), fieldCode, bad).value(0),
        InstalledWinhelp());
}

void TestProgman::deleteSentBeforeCreateIsCarriedOutFirst()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]"));
    // Waiting here makes sure that the old item exists before the delete is sent. Otherwise its
    // absence at the end would prove nothing.
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\OLD.EXE,\"OLD\",,0)]", true));
    QVERIFY(QFileInfo::exists(Entry(QStringLiteral("tocalis-tocalis_old.desktop"))));

    // The delete's conversation is still open when the create's arrives and ends.
    TDdeClientConv first;
    // Neither conversation waits for an answer, and the second closes before the first. A server
    // that acted when a conversation closes would create the group and then delete it, and the
    // AddItem below would find no group.
    QVERIFY(first.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(first.ExecuteMacro(Command("[DeleteGroup(TOCALIS)]"), false));
    TDdeClientConv second;
    QVERIFY(second.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(second.ExecuteMacro(Command("[CreateGroup(TOCALIS,TOCALIS)]"), false));
    second.CloseLink();
    first.CloseLink();
    // The one command that is awaited. Its answer also says that the two before it are done, so
    // the files can be looked at now.
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]", true));

    QVERIFY(QFileInfo::exists(
        root_->filePath(QStringLiteral("data/desktop-directories/tocalis-tocalis.directory"))));
    QVERIFY(QFileInfo::exists(Entry(QStringLiteral("tocalis-tocalis_tocalis.desktop"))));
    // The old item is gone, so the delete was carried out; the directory entry checked above
    // exists, so the create came after it.
    QVERIFY(!QFileInfo::exists(Entry(QStringLiteral("tocalis-tocalis_old.desktop"))));
}

void TestProgman::hostileCommandLineStaysInItsEntry_data()
{
    QTest::addColumn<QByteArray>("commandLine");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QStringList>("args");  // what the program must get after its path
    // The arguments are the words between blanks, with quotes and backslashes kept as text. A
    // percent sign has to be doubled in Exec: "%%" must be written as "%%%%", which SplitExec
    // reads back as "%%", while a single "%f" would set fieldCode.
    QTest::addRow("shell and field codes")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE ;rm -rf ~ `id` $(id) %f %u %% \"q\" 'a' \\x")
        << QByteArray("T")
        << QStringList{";rm", "-rf", "~", "`id`", "$(id)", "%f", "%u", "%%", "\"q\"", "'a'", "\\x"};
    // The quotes, backticks, dollar and percent signs belong to the file name here and must come
    // back as part of the first argument.
    QTest::addRow("hostile program path")
        << QByteArray("C:\\TOCALIS\\A\"B`id`$(id)%k.EXE") << QByteArray("T") << QStringList{};
    // The first \n is a real line feed, which would start a second Exec line if it were written as
    // it is. The later \\n is a backslash and the letter n, which must not turn into a line feed.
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
    QCOMPARE(names,
             (QStringList{"Type", "Name", "Exec", "Path", "Icon", "StartupWMClass", "Terminal"}));
    QCOMPARE(testing::Value(keys, QStringLiteral("Terminal")), QStringLiteral("false"));
    QVERIFY(!testing::Value(keys, QStringLiteral("Name")).contains(u'\n'));

    bool fieldCode = false, bad = false;
    const QStringList argv =
        testing::SplitExec(testing::Value(keys, QStringLiteral("Exec")), fieldCode, bad);
    QVERIFY(!fieldCode);
    QVERIFY(!bad);
    QVERIFY(!argv.isEmpty());
    const QString dosProgram = QString::fromUtf8(commandLine)
                                   .split(u' ')
                                   .first()
                                   .mid(QStringLiteral("C:\\TOCALIS\\").size());
    QCOMPARE(argv.first(), Home() + QStringLiteral("/TOCALIS/") + dosProgram);
    QCOMPARE(argv.mid(1), args);
}

void TestProgman::controlCharacterInAPathIsRefused_data()
{
    QTest::addColumn<QByteArray>("commandLine");
    // Goes into the seventh field of AddItem, the working directory. Most rows leave it empty.
    QTest::addColumn<QByteArray>("defaultDir");
    QTest::addColumn<QString>("home");  // without a drive table, C: is the home: or empty
    QTest::addRow("line feed starting new keys")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE\nExec=sh -c id\r\nTerminal=true") << QByteArray()
        << QString();
    QTest::addRow("line feed in the program's name")
        << QByteArray("C:\\TOCALIS\\TOCA\nLIS.EXE") << QByteArray() << QString();
    QTest::addRow("carriage return in an argument")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE a\rb") << QByteArray() << QString();
    QTest::addRow("tab") << QByteArray("C:\\TOCALIS\\TOCALIS.EXE\tx") << QByteArray() << QString();
    QTest::addRow("escape") << QByteArray("C:\\TOCALIS\\\x1b[2JTOCALIS.EXE") << QByteArray()
                            << QString();
    QTest::addRow("delete") << QByteArray("C:\\TOCALIS\\TOCALIS.EXE\x7f") << QByteArray()
                            << QString();
    // The bytes C2 85 are U+0085 and, in the next row, E2 80 A8 are U+2028. Both end a line for
    // some readers, yet neither contains a byte below 0x20, so a check of single bytes for ASCII
    // controls would miss them.
    QTest::addRow("next line (C1)")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE\xc2\x85x") << QByteArray() << QString();
    QTest::addRow("line separator")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE\xe2\x80\xa8x") << QByteArray() << QString();
    QTest::addRow("line feed in the working directory")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE") << QByteArray("C:\\TOCALIS\nPath=/") << QString();
    QTest::addRow("line feed in the home")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE") << QByteArray() << QStringLiteral("a\nb");
    QTest::addRow("escape in the home")
        << QByteArray("C:\\TOCALIS\\TOCALIS.EXE") << QByteArray() << QStringLiteral("a\x1b");
}

void TestProgman::controlCharacterInAPathIsRefused()
{
    QFETCH(QByteArray, commandLine);
    QFETCH(QByteArray, defaultDir);
    QFETCH(QString, home);
    // In these rows the control character sits in the host path, not in the command. The drive
    // table is removed before PROGMAN starts, so that C: leads to this home. All paths on C: then
    // carry the character, which is why the clean item at the end is left out.
    if (!home.isEmpty()) {
        home = root_->filePath(home);
        QVERIFY(QDir().mkpath(home + QStringLiteral("/TOCALIS")));
        QFile program(home + QStringLiteral("/TOCALIS/TOCALIS.EXE"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        QVERIFY(QFile::remove(root_->filePath(QStringLiteral("config/tocalis/drives.ini"))));
    }
    progman_ = StartProgman({}, {}, home);
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
    // The answer is a failure, for the installer to report, and nothing is written.
    QVERIFY(!Send("[AddItem(" + commandLine + ",\"T\",,0,,," + defaultDir + ")]", true));
    // This holds whether or not the directory was made, as a missing one lists as empty. The group
    // created before lies elsewhere and is not counted.
    QCOMPARE(QDir(Apps()).entryList(QDir::Files), QStringList());
    // The same group takes a clean item afterwards.
    if (home.isEmpty())
        QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"T\",,0)]", true));
}

// A desktop entry is UTF-8: a drive whose name is Latin-1 (old French media) cannot be
// named in one. The item is refused, for INSTALL to say so, rather than written with a "?"
// that names another file.
void TestProgman::pathThatIsNotUtf8IsRefused()
{
    const QByteArray latin1 = QFile::encodeName(root_->path()) + "/caf\xe9";
    QCOMPARE(::mkdir(latin1.constData(), 0755), 0);
    QCOMPARE(::mkdir((latin1 + "/TOCALIS").constData(), 0755), 0);
    QSaveFile drives(root_->filePath(QStringLiteral("config/tocalis/drives.ini")));
    QVERIFY(drives.open(QIODevice::WriteOnly));
    drives.write("[Drives]\nC=" + latin1 + "\n");
    QVERIFY(drives.commit());
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
    QVERIFY(!Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]", true));
    QVERIFY(!Send("[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]", true));
    QCOMPARE(QDir(Apps()).entryList(QDir::Files), QStringList());
}

namespace {

// A raw conversation with PROGMAN, for what TDdeClientConv never sends.
std::unique_ptr<QLocalSocket> Connect()
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(SocketFile());
    if (!socket->waitForConnected(5000))
        return nullptr;
    return socket;
}

}  // namespace

// A client that opens a conversation and dribbles holds nobody else: the next client's
// command is carried out while the first is still connected, long before its deadline.
void TestProgman::slowClientHoldsNobody()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    const auto slow = Connect();
    QVERIFY(slow);
    QVERIFY(slow->write(QByteArray("\0\0", 2)) == 2 && slow->waitForBytesWritten(5000));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
    QVERIFY(!slow->waitForDisconnected(0));
    QCOMPARE(slow->state(), QLocalSocket::ConnectedState);
}

// A conversation lives 10 s from its start, however its client keeps dribbling: it is then
// dropped, with the command it had not finished, which is never carried out. (A real wait:
// the deadline is PROGMAN's own.)
void TestProgman::trafficDoesNotMoveTheDeadline()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    const QByteArray frame =
        platform::dde::EncodeMacro(QByteArray("[CreateGroup(LENT)]").leftJustified(100, ' '));
    const auto slow = Connect();
    QVERIFY(slow);
    QElapsedTimer elapsed;
    elapsed.start();
    // A byte every 200 ms: the frame would be whole after 20 s; the server hangs up first.
    qsizetype sent = 0;
    while (sent < frame.size() && slow->state() == QLocalSocket::ConnectedState) {
        slow->write(frame.mid(sent++, 1));
        slow->waitForBytesWritten(1000);
        QTest::qWait(200);
    }
    QCOMPARE(slow->state(), QLocalSocket::UnconnectedState);
    QVERIFY2(sent < frame.size(), qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!QFileInfo::exists(
        root_->filePath(QStringLiteral("data/desktop-directories/tocalis-lent.directory"))));
}

void TestProgman::oversizedCommandDropsItsClient_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addRow("declared past the largest command") << QByteArray("\xff\xff\xff\xff", 4);
    QTest::addRow("bytes without a frame end") << QByteArray("aaaa");
    QTest::addRow("a legal length, then more than it") << QByteArray("\0\0\xff\0", 4);
}

// A client that sends more than any command can be is dropped: PROGMAN keeps no more than
// one command's worth of it, also while another conversation came first and stays silent,
// and serves the next client.
void TestProgman::oversizedCommandDropsItsClient()
{
    QFETCH(QByteArray, header);
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    const auto silent = Connect();
    QVERIFY(silent);
    const auto flood = Connect();
    QVERIFY(flood);
    const QByteArray chunk(1 << 20, 'a');
    flood->write(header);
    qint64 sent = 0;
    // Up to 64 MiB: long before that the server has hung up.
    while (sent < (qint64(64) << 20) && flood->state() == QLocalSocket::ConnectedState) {
        flood->write(chunk);
        sent += chunk.size();
        // A slow write under load is waited for again, up to a server that stopped reading.
        const QDeadlineTimer stalled(30000);
        while (flood->bytesToWrite() > 0 && flood->state() == QLocalSocket::ConnectedState &&
               !stalled.hasExpired())
            flood->waitForBytesWritten(1000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(flood->state(), QLocalSocket::UnconnectedState, 20000);
    QVERIFY2(sent < (qint64(64) << 20), "the flood was taken whole");
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
}

// The client gave up on a stopped PROGMAN and said so: once PROGMAN goes on, it does not
// carry out what the client reported as not done.
void TestProgman::withdrawnCommandIsNotCarriedOut()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    const qint64 pid = progman_->processId();
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    const auto client = Connect();
    QVERIFY(client);
    client->write(platform::dde::EncodeMacro(Command("[CreateGroup(TOCALIS,TOCALIS)]")) +
                  platform::dde::EncodeMacro(QByteArray()));
    QVERIFY(client->waitForBytesWritten(5000));
    client->disconnectFromServer();
    QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
    // The next command is served after the withdrawn one was looked at.
    QVERIFY(Send("[CreateGroup(AUTRE)]", true));
    const QString directories = root_->filePath(QStringLiteral("data/desktop-directories"));
    QVERIFY(QFileInfo::exists(directories + QStringLiteral("/tocalis-autre.directory")));
    QVERIFY(!QFileInfo::exists(directories + QStringLiteral("/tocalis-tocalis.directory")));
}

// A PROGMAN killed mid-write leaves its temporary files; the next write takes them away,
// and nothing else.
void TestProgman::staleTemporariesGoAtTheNextWrite()
{
    const QString icons = root_->filePath(QStringLiteral("data/icons/hicolor/32x32/apps"));
    QVERIFY(QDir().mkpath(Apps()) && QDir().mkpath(icons));
    const QStringList stale{Apps() + QStringLiteral("/.tocalis-tocalis_tocalis.desktop.tmp1f2e3d"),
                            icons + QStringLiteral("/.tocalis.png.tmpabc")};
    const QStringList kept{Apps() + QStringLiteral("/.tocalis-notes"),
                           Apps() + QStringLiteral("/other.desktop")};
    for (const QString& file : stale + kept) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]", true));
    for (const QString& file : stale)
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
    for (const QString& file : kept)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
}

void TestProgman::bidiMarksLeaveTitles_data()
{
    // The literals in the rows are cut after some escapes because a hexadecimal escape runs on
    // over following hex digits: in "\xaeEXE" the E would be taken as part of the number.
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("shown");
    // UTF-8 of U+202E, U+2067, U+2069, U+202A, U+202C, U+200F, U+200E and U+061C.
    QTest::addRow("right-to-left override") << QByteArray(
                                                   "TOCA\xe2\x80\xae"
                                                   "EXE.LIS")
                                            << "TOCAEXE.LIS";
    QTest::addRow("isolates") << QByteArray(
                                     "\xe2\x81\xa7"
                                     "TOCALIS\xe2\x81\xa9")
                              << "TOCALIS";
    QTest::addRow("embedding and pop") << QByteArray(
                                              "\xe2\x80\xaa"
                                              "A\xe2\x80\xac"
                                              "B")
                                       << "AB";
    QTest::addRow("marks") << QByteArray(
                                  "\xe2\x80\x8f"
                                  "A\xe2\x80\x8e"
                                  "B\xd8\x9c")
                           << "AB";
    // The é is made of bytes above 0x7F as the marks are, so the marks have to be removed by
    // character, not by dropping all that is not ASCII.
    QTest::addRow("accents stay") << QByteArray("Chrono \xc3\xa9t\xc3\xa9") << "Chrono été";
}

void TestProgman::bidiMarksLeaveTitles()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, shown);
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    // The same title serves for the group, with a G before it, since a group name is shown in the
    // menu just as an item's is.
    QVERIFY(Send("[CreateGroup(\"G" + title + "\",G)]", true));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"" + title + "\",,0)]", true));
    // The entry is found by listing and not by name, as the file name PROGMAN makes from such a
    // title is not what is tested here.
    const QStringList items = QDir(Apps()).entryList(QDir::Files);
    QCOMPARE(items.size(), 1);
    QCOMPARE(testing::Value(testing::ReadEntry(Entry(items.first())), QStringLiteral("Name")),
             shown);
    const QString dirs = root_->filePath(QStringLiteral("data/desktop-directories"));
    const QStringList groups = QDir(dirs).entryList(QDir::Files);
    QCOMPARE(groups.size(), 1);
    // For the first row the group must read GTOCAEXE.LIS.
    QCOMPARE(
        testing::Value(testing::ReadEntry(dirs + u'/' + groups.first()), QStringLiteral("Name")),
        u'G' + shown);
}

void TestProgman::hostileGroupNameStaysInMenuDirectories()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(../../x,../../x)]", true));
    // The item goes into the group created last, so it has to be sent before the second group is
    // created.
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"../../../y\",,0)]", true));
    QVERIFY(Send("[CreateGroup(\"/etc/passwd\",\"/etc/passwd\")]", true));

    // The places where PROGMAN may write. Whatever else turns up in the tree, outside the
    // directories skipped below, fails the test.
    QStringList allowed{Apps(), root_->filePath(QStringLiteral("data/desktop-directories")),
                        root_->filePath(QStringLiteral("config/menus/applications-merged"))};
    for (const int size : {32, 64, 128})
        allowed << root_->filePath(QStringLiteral("data/icons/hicolor/%1x%1/apps").arg(size));
    int written = 0;
    QDirIterator it(root_->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString dir = info.absolutePath();
        // These hold what init() put there and the server's socket, not menu files.
        if (dir.startsWith(root_->filePath(QStringLiteral("run"))) ||
            dir.startsWith(root_->filePath(QStringLiteral("config/tocalis"))) ||
            dir.startsWith(root_->filePath(QStringLiteral("data/tocalis/platform"))) ||
            dir.startsWith(Home()))
            continue;
        QVERIFY2(allowed.contains(dir), qPrintable(info.filePath()));
        QVERIFY2(info.fileName().startsWith(QStringLiteral("tocalis-")) ||
                     info.fileName() == u"tocalis.png",
                 qPrintable(info.filePath()));
        // The validator knows .desktop and .directory files. Menus are XML and icons are PNG, so
        // those two are let through by their suffix.
        QCOMPARE(testing::ValidateDesktopFile(info.filePath()).isEmpty() ||
                     info.suffix() == u"menu" || info.suffix() == u"png",
                 true);
        ++written;
    }
    // 2 + 2 + 1 + 3 = 8. The count also catches a file that was not written at all, which the
    // checks in the loop could not notice.
    QCOMPARE(written, 8);  // two directory entries, two menus, one item, its icon in 3 sizes
    QVERIFY(!QFileInfo::exists(root_->filePath(QStringLiteral("x"))));

    // The odd names must lead to the same files when the groups are deleted, or the uninstall
    // would leave the item behind.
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
    // A group that is not there is deleted already: the uninstall of a group the user took
    // away by hand succeeds. A group without a name is not a group.
    QVERIFY(Send("[DeleteGroup(NEVER)]", true));
    // The name is two blanks inside quotes, so it is not an empty field but still no name.
    QVERIFY(!Send("[DeleteGroup(\"  \")]", true));
    QVERIFY(!Send("[CreateGroup(TOCALIS", true));  // not a macro
    QVERIFY(!Send("[AddItem(Q:\\NODRIVE.EXE,\"Q\",,0)]", true));
    // Two commands in one string get one answer, and CreateGroup is accepted with the name alone.
    QVERIFY(Send("[CreateGroup(TOCALIS)][ShowGroup(TOCALIS,1)]", true));
    // No item was accepted above, so the directory is either missing or empty.
    QVERIFY(!QDir(Apps()).exists() || QDir(Apps()).entryList(QDir::Files).isEmpty());
}

void TestProgman::followsChangesOfTheDriveTable()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"OLD\",,0)]", true));
    const QString moved = root_->filePath(QStringLiteral("other-c"));
    // The folder is made without a program in it, and the item is expected to be accepted all the
    // same.
    QVERIFY(QDir().mkpath(moved + QStringLiteral("/TOCALIS")));
    WriteDrives(moved);  // C: changes while PROGMAN runs
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"NEW\",,0)]", true));
    const auto old = testing::ReadEntry(Entry(QStringLiteral("tocalis-tocalis_old.desktop")));
    const auto now = testing::ReadEntry(Entry(QStringLiteral("tocalis-tocalis_new.desktop")));
    // The first entry keeps the path that C: had when it was added; a change of the table does not
    // rewrite what is in the menu already.
    QCOMPARE(testing::Value(old, QStringLiteral("Path")), Home() + QStringLiteral("/TOCALIS"));
    QCOMPARE(testing::Value(now, QStringLiteral("Path")), moved + QStringLiteral("/TOCALIS"));
}

// A FIFO in the drive table's place is never opened, so nothing waits for a writer: the
// commands are carried out on the default table, where C: is the home directory.
void TestProgman::driveTableThatIsAFifoHangsNothing()
{
    const QString drives = root_->filePath(QStringLiteral("config/tocalis/drives.ini"));
    QVERIFY(QFile::remove(drives));
    QCOMPARE(::mkfifo(QFile::encodeName(drives).constData(), 0600), 0);
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]", true));
    const auto entry = testing::ReadEntry(Entry(QStringLiteral("tocalis-tocalis_tocalis.desktop")));
    QCOMPARE(testing::Value(entry, QStringLiteral("Path")), Home() + QStringLiteral("/TOCALIS"));
}

void TestProgman::leavesTheDirectoryItStartedIn()
{
    // Started from the installation medium, it must not keep it busy.
    const QString medium = root_->filePath(QStringLiteral("medium"));
    QVERIFY(QDir().mkpath(medium));
    progman_ = StartProgman({}, medium);
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    // The check comes after the socket has appeared, so the change of directory has to be done by
    // the time PROGMAN listens. A process whose current directory lies on a mounted medium keeps
    // that medium from being unmounted.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(progman_->processId())).symLinkTarget(),
             QStringLiteral("/"));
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
    const QList<qint64> pids = started_->All();
    QCOMPARE(pids.size(), 1);
    QVERIFY(started_->IsRunning(pids.first()));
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
    const platform::ScopedDdeStartWait shortWait(500);

    search_.emplace(QStringList{fake});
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

    search_.emplace(QStringList{root_->filePath(QStringLiteral("home"))});
    QVERIFY(QDir::setCurrent(QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR)));  // never searched
    QVERIFY(!conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QCOMPARE(started_->All().size(), 1);  // only the one that never answered
}

void TestProgman::standsDownWhenAnotherServerAnswers()
{
    // The test itself plays the server that came first, listening on the very path PROGMAN would
    // use.
    QLocalServer other;
    other.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(other.listen(SocketFile()));
    auto progman = StartProgman();
    QVERIFY(progman);
    // Standing down is a normal end with code 0, not an error, so a client that started one server
    // too many has nothing to report.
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
    // Kept in a local variable because it should end by itself; progman_ stays the server.
    auto second = StartProgman();
    QVERIFY(second);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(progman_->state(), QProcess::Running);
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
}

void TestProgman::quitsWhenIdle()
{
    // The timeout is in seconds: 1 here, and 0.05 for the 50 ms of the test further down.
    auto progman = StartProgman(
        {QStringLiteral("--idle-timeout"), QStringLiteral("1"), QStringLiteral("PROGMAN")});
    QVERIFY(progman);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));  // a conversation starts it over
    QVERIFY(progman->waitForFinished(10000));
    QCOMPARE(progman->exitStatus(), QProcess::NormalExit);
    QCOMPARE(progman->exitCode(), 0);
    // A server that leaves takes its socket file with it, so the next client does not find a name
    // that nobody answers.
    QVERIFY(!QFileInfo::exists(SocketFile()));

    // A value that is no number ends the program with code 2 instead of falling back to a default.
    auto wrong = StartProgman({QStringLiteral("--idle-timeout"), QStringLiteral("soon")});
    QVERIFY(wrong);
    QVERIFY(wrong->waitForFinished(10000));
    QCOMPARE(wrong->exitCode(), 2);
}

namespace {

// One installer command in a conversation of its own, awaited as the installer awaits it.
bool SendAwaited(const QByteArray& macro)
{
    // The conversation is local to the call, so the sending threads do not share one. The result
    // goes back as a bool and is checked in the main thread, because a QVERIFY in a sender would
    // leave just that thread's function.
    TDdeClientConv conv;
    return conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")) &&
           conv.ExecuteMacro(Command(macro), true);
}

}  // namespace

void TestProgman::noCommandIsLostAtTheIdleExit()
{
    // Every PROGMAN the conversations start quits after 50 ms without one, and is slow as it
    // goes, as on a busy machine: its listening socket closes 150 ms late and the process
    // lingers 300 ms at its end. Each round, a few installers send a command each about
    // 50 ms after the previous round was answered: some arrive as the server leaves, some
    // while it lingers, some while the next one starts.
    constexpr int kIdleMs = 50, kRounds = 20, kSenders = 6, kJitterMs = 20;
    const QString fast = root_->filePath(QStringLiteral("fast"));
    QVERIFY(QDir().mkpath(fast));
    QFile script(fast + QStringLiteral("/PROGMAN"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\necho started >> \"$0.log\"\n"
        "export ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"\n"
        "LD_PRELOAD=\"" TOCALIS_SLOWEXIT "\" exec \"" +
        QFile::encodeName(kProgman) + "\" --idle-timeout " + QByteArray::number(kIdleMs / 1000.0) +
        " \"$@\"\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    search_.emplace(QStringList{fast});

    QRandomGenerator random(20240613);
    QStringList lost;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<QThread>> senders;
        std::vector<std::atomic<bool>> answered(kSenders);
        for (int id = 0; id < kSenders; ++id) {
            const int pause = kIdleMs - kJitterMs + random.bounded(2 * kJitterMs + 1);
            senders.emplace_back(QThread::create([&answered, id, round, pause] {
                QThread::msleep(static_cast<unsigned long>(pause));
                answered[id] = SendAwaited(
                    QStringLiteral("[CreateGroup(R%1X%2)]").arg(round).arg(id).toUtf8());
            }));
            senders.back()->start();
        }
        for (int id = 0; id < kSenders; ++id) {
            QVERIFY(senders[id]->wait(60000));
            if (!answered[id])
                lost << QStringLiteral("R%1X%2").arg(round).arg(id);
        }
    }
    QFile log(fast + QStringLiteral("/PROGMAN.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const int servers = log.readAll().count('\n');
    qInfo("%d servers came and went under %d commands", servers, kRounds * kSenders);
    QVERIFY2(servers >= 2, "no server left while the commands came: nothing was tested");

    // Each command was answered as carried out, and its group is there.
    QCOMPARE(lost, QStringList());
    const QString dirs = root_->filePath(QStringLiteral("data/desktop-directories"));
    for (int round = 0; round < kRounds; ++round) {
        for (int id = 0; id < kSenders; ++id) {
            const QString file =
                dirs + QStringLiteral("/tocalis-r%1x%2.directory").arg(round).arg(id);
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        }
    }
}

void TestProgman::newServerWaitsUntilTheOldOneLeft()
{
    // A server that is leaving still holds the name's lock, and no longer answers.
    const QByteArray lockPath = QFile::encodeName(SocketFile() + QStringLiteral(".lock"));
    // O_CLOEXEC matters: the server started below is a child of this process, and an flock belongs
    // to the open file. An inherited descriptor would hold the lock even after the thread had
    // closed its own, and the server would wait for itself.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX), 0);
    std::unique_ptr<QThread> leaving(QThread::create([lock] {
        // Long enough for the new server to meet the lock, and far below the 5000 ms that init()
        // lets the client wait for an answer.
        QThread::msleep(500);
        ::close(lock);  // gone
    }));
    leaving->start();
    // The server this conversation starts waits for it, then answers.
    QVERIFY(Send("[CreateGroup(TOCALIS,TOCALIS)]", true));
    // A QThread must not be destroyed while it still runs, so it is waited for before `leaving`
    // goes.
    QVERIFY(leaving->wait(10000));
}

void TestProgman::socketIsPrivateAndShort()
{
    progman_ = StartProgman();
    QVERIFY(progman_);
    QTRY_VERIFY(QFileInfo::exists(SocketFile()));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a socket elsewhere would fail the next
    // check.
    QCOMPARE(::lstat(QFile::encodeName(SocketFile()).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    // The mask drops the file type bits and leaves the permissions: all for the owner, none for
    // anybody else.
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(st.st_uid, ::getuid());
    // On Linux the path in a socket address has room for 108 bytes, the terminating zero included.
    // The size is taken after encoding, since a character may need several bytes.
    QVERIFY(QFile::encodeName(SocketFile()).size() < 108);
    // The slash is part of the comparison, so that a neighbour whose name merely begins with "run"
    // does not count.
    QVERIFY(SocketFile().startsWith(root_->filePath(QStringLiteral("run")) + u'/'));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestProgman)
#include "tst_progman.moc"
