// The client conversation: where its socket lives, what it puts on the wire, how it starts
// a program detached, and its answers when nobody is there.
#include "platform/dde/ddeclient.h"
#include "platform/dde/ddewire.h"
#include "platform/files/programs.h"
#include "platform/files/trusted.h"
#include "platform/sound/library.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using platform::TDdeClientConv;

namespace {

// Counts the turns of this thread's event loop that ran a 5 ms timer: while a call waits,
// they go on only if the thread does.
struct Ticking {
    // Counts on the thread that made the object, since the timer belongs to that thread. Read it
    // before and after a blocking call: a higher value means the event loop turned during the
    // call.
    int ticks = 0;
    QTimer timer;
    Ticking()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
    }
};

// A user id that nobody on this machine has.
constexpr uid_t kOtherUid = 54321;

// Sets the exact mode whatever the umask, which mkpath's result depends on. It follows links, so
// on a link it changes the target.
bool chmodPath(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Uses lstat, so a link is reported as itself and not as its target. A path that cannot be read
// gives 0, which fails a comparison with 0700 just as a wrong mode does.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A server on its own thread, since the client blocks: records each macro, answers `ack`.
class RecordingServer : public QThread {
public:
    RecordingServer(const QString& path, char ack) : path_(path), ack_(ack) {}
    // Written by the server's thread without a lock, so read it only after wait() has returned
    // true.
    QList<QByteArray> macros;
    // Set before the semaphore is released, so it may be read once WaitReady() has returned.
    bool listening = false;

protected:
    // Serves a single connection and then ends. The server and its socket are made here so that
    // they belong to this thread, and the waitFor calls drive them because no event loop runs.
    void run() override
    {
        QLocalServer server;
        listening = server.listen(path_);
        // Released even when listen failed, or WaitReady() would block the test forever; the
        // caller looks at `listening` afterwards.
        ready_.release();
        if (!listening || !server.waitForNewConnection(10000))
            return;
        QLocalSocket* socket = server.nextPendingConnection();
        QByteArray buffer;
        for (;;) {
            // False on a disconnect as well as after 10 s of silence. Bytes may still have
            // arrived, so the result is acted on only after the buffer has been read and its
            // macros taken.
            const bool more = socket->waitForReadyRead(10000);
            buffer += socket->readAll();
            bool corrupt = false;
            // One read may bring several frames or part of one. Each complete frame gets its own
            // answer, and a partial one stays in the buffer for the next turn.
            while (auto macro = platform::dde::TakeMacro(buffer, corrupt)) {
                macros << *macro;
                socket->putChar(ack_);
                // putChar only fills the socket's buffer; without an event loop on this thread the
                // byte leaves through this wait.
                socket->waitForBytesWritten(1000);
            }
            if (!more || corrupt)
                return;
        }
    }

public:
    // Takes the one permit that run() releases, so call it once for each start; a second call
    // would never return.
    void WaitReady() { ready_.acquire(); }

private:
    QString path_;
    char ack_;
    QSemaphore ready_;
};

}  // namespace

// Each test runs against the surroundings that init() builds: a private runtime directory, an
// empty home and a program search that finds nothing. Tests alter the environment freely and need
// not restore it, because init() sets it again before the next one. ProgramDir() and Fallback()
// work from the same two temporary directories.
class TestDdeClient : public QObject {
    Q_OBJECT

private slots:
    void init();
    void socketLivesInTheRuntimeDir();
    void socketNameIgnoresCaseAndSeparatesTopics();
    void tooDeepRuntimeDirGivesWayToTheFallback();
    void noRuntimeDirGivesAPrivateFallback();
    void runtimeDirNotOursOrOpenIsNotUsed_data();
    void runtimeDirNotOursOrOpenIsNotUsed();
    void fallbackAnotherUserCouldMakeIsRefused_data();
    void fallbackAnotherUserCouldMakeIsRefused();
    void framesRoundTrip();
    void executeSendsTheTextUpToItsZero_data();
    void executeSendsTheTextUpToItsZero();
    void noServerAndNoProgramFailsAtOnce();
    void waitingForTheProgramLetsTheThreadRun();
    void waitingForTheAnswerLetsTheThreadRun();
    void manualModeOpensOnlyWhenAsked();
    void detachedProgramHasItsOwnSessionAndNoOutput();
    void detachedStartAllocatesNothingAfterTheFork();

private:
    // Where the sockets go without a usable XDG_RUNTIME_DIR: the system's runtime directory
    // of the user when there is one, else a directory in the (temporary) home's cache.
    QString Fallback() const;

    // A directory of `name` holding a program of that name that does nothing.
    QString ProgramDir(const QString& name) const;

    std::unique_ptr<QTemporaryDir> run_;
    std::unique_ptr<QTemporaryDir> home_;
    // Optional because it can only be made once run_ exists; emplace ends the previous test's
    // scope before the next one begins.
    std::optional<platform::ScopedLibrarySearchDirs> search_;  // each test's own
};

void TestDdeClient::init()
{
    run_ = std::make_unique<QTemporaryDir>();
    QVERIFY(run_->isValid());
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run_->path()));
    qputenv("HOME", QFile::encodeName(home_->path()));
    // A cache directory set in the environment could lead away from the home's .cache, where
    // Fallback() expects the directory.
    qunsetenv("XDG_CACHE_HOME");
    // The directory named here is never created, so a test that wants a program found lays a
    // search scope of its own over this one.
    search_.emplace(QStringList{run_->filePath(QStringLiteral("none"))});
}

QString TestDdeClient::Fallback() const
{
    // An empty answer means that the system's directory is missing or not private enough. For user
    // id 1000 the path asked about is /run/user/1000.
    const QString system =
        platform::PrivateDirectory(QStringLiteral("/run/user/%1").arg(::geteuid()));
    return system.isEmpty() ? home_->filePath(QStringLiteral(".cache/tocalis-run")) : system;
}

void TestDdeClient::socketLivesInTheRuntimeDir()
{
    const QString path =
        platform::dde::SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
    QCOMPARE(QFileInfo(path).absolutePath(), run_->path());
    QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("tocalis-dde-")));
    // On Linux a socket address holds 108 bytes of path, the closing zero included. The encoded
    // bytes are counted, not the characters.
    QVERIFY(QFile::encodeName(path).size() < 108);
}

void TestDdeClient::socketNameIgnoresCaseAndSeparatesTopics()
{
    using platform::dde::SocketPath;
    QCOMPARE(SocketPath(QStringLiteral("progman"), QStringLiteral("Progman")),
             SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("OTHER")) !=
            SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    // The parts cannot be shifted from one to the other.
    QVERIFY(SocketPath(QStringLiteral("AB"), QStringLiteral("C")) !=
            SocketPath(QStringLiteral("A"), QStringLiteral("BC")));
}

void TestDdeClient::tooDeepRuntimeDirGivesWayToTheFallback()
{
    // The last part alone has 120 characters, past the 108 of a socket address, yet is short
    // enough for a file name, so the directory itself can be made.
    const QString deep = run_->filePath(QString(120, u'd'));
    QVERIFY(QDir().mkpath(deep));
    // Private mode leaves the length as the only reason to turn the directory down.
    QVERIFY(chmodPath(deep, 0700));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    const QString path =
        platform::dde::SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
    QCOMPARE(QFileInfo(path).absolutePath(), Fallback());
    QVERIFY(QFile::encodeName(path).size() < 108);
}

void TestDdeClient::noRuntimeDirGivesAPrivateFallback()
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString dir = platform::dde::RuntimeDir();
    QCOMPARE(dir, Fallback());  // never a fixed name in /tmp, which anyone could take first
    struct stat st {};
    // In the new home nothing has made the directory yet, so finding it there shows that
    // RuntimeDir() creates it.
    QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(st.st_uid, ::geteuid());
    if (dir != home_->filePath(QStringLiteral(".cache/tocalis-run")))
        return;  // the system's directory is not ours to open up

    // Opened up by ourselves: closed again before use.
    QVERIFY(chmodPath(dir, 0777));
    QCOMPARE(platform::dde::RuntimeDir(), dir);
    QCOMPARE(modeOf(dir), 0700u);
}

// Words choose a branch of the test; the numbers are octal modes put on the directory itself.
void TestDdeClient::runtimeDirNotOursOrOpenIsNotUsed_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("another user owns it") << "owner";
    QTest::addRow("others may enter it") << "0711";
    QTest::addRow("its group may read it") << "0750";
    QTest::addRow("open to all") << "0777";
    QTest::addRow("an ancestor others may write") << "parent";
    QTest::addRow("a link to another user's directory") << "link";
}

void TestDdeClient::runtimeDirNotOursOrOpenIsNotUsed()
{
    QFETCH(QString, change);
    const QString parent = run_->filePath(QStringLiteral("parent"));
    const QString dir = parent + QStringLiteral("/xdg");
    QVERIFY(QDir().mkpath(dir));
    // Both start out acceptable, so each row spoils one condition only. An umask of 0002, for one,
    // would otherwise leave the parent writable by its group.
    QVERIFY(chmodPath(parent, 0755) && chmodPath(dir, 0700));
    QString given = dir;
    if (change == u"owner" || change == u"link") {
        // The link row needs the foreign owner too: the link is ours, and what it leads to is not.
        if (::chown(QFile::encodeName(dir).constData(), kOtherUid, kOtherUid) != 0)
            QSKIP("changing owners needs root");
    } else if (change == u"parent") {
        // Whoever can write the parent can rename the private directory away and put another in
        // its place.
        QVERIFY(chmodPath(parent, 0777));
    } else {
        // Base 8, so "0711" becomes rwx for the owner and search only for the rest.
        QVERIFY(chmodPath(dir, change.toUInt(nullptr, 8)));
    }
    if (change == u"link") {
        given = run_->filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(dir, given));
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(given));
    QCOMPARE(platform::dde::RuntimeDir(), Fallback());
    const QString path =
        platform::dde::SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
    QCOMPARE(QFileInfo(path).absolutePath(), Fallback());
}

void TestDdeClient::fallbackAnotherUserCouldMakeIsRefused_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("another user made the directory") << "owner";
    QTest::addRow("others may write the cache") << "cache";
    QTest::addRow("the directory is a link") << "link";
}

void TestDdeClient::fallbackAnotherUserCouldMakeIsRefused()
{
    QFETCH(QString, change);
    // With a system directory RuntimeDir() would answer with that one, and the changes made below
    // would never be looked at.
    if (!platform::PrivateDirectory(QStringLiteral("/run/user/%1").arg(::geteuid())).isEmpty())
        QSKIP("the system gives this user a runtime directory: the fallback is never reached");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString cache = home_->filePath(QStringLiteral(".cache"));
    const QString dir = cache + QStringLiteral("/tocalis-run");
    QVERIFY(QDir().mkpath(cache));
    QVERIFY(chmodPath(cache, 0700));
    if (change == u"owner") {
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(chmodPath(dir, 0700));
        if (::chown(QFile::encodeName(dir).constData(), kOtherUid, kOtherUid) != 0)
            QSKIP("changing owners needs root");
    } else if (change == u"cache") {
        QVERIFY(chmodPath(cache, 0777));
    } else {
        // The target is our own and private, so the refusal can only be due to the link.
        const QString elsewhere = run_->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(chmodPath(elsewhere, 0700));
        QVERIFY(QFile::link(elsewhere, dir));
    }
    QCOMPARE(platform::dde::RuntimeDir(), QString());
    QCOMPARE(platform::dde::SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")),
             QString());

    // No conversation can be had: the client says so at once, without starting a server
    // and waiting for it.
    const platform::ScopedLibrarySearchDirs search({ProgramDir(QStringLiteral("PROGMAN"))});
    // The bound below is half of this wait: a client that started the program and waited out its
    // 5000 ms would overshoot the 2500. The program can be found, so its absence cannot be what
    // makes the call fail early.
    const platform::ScopedDdeStartWait wait(5000);
    QElapsedTimer clock;
    clock.start();
    TDdeClientConv conv;
    QVERIFY(!conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
}

// Writes a script that exits at once and returns its directory, ready to be given as a search
// directory. Programs of different names share that directory within one test.
QString TestDdeClient::ProgramDir(const QString& name) const
{
    const QString programs = run_->filePath(QStringLiteral("programs"));
    QDir().mkpath(programs);
    QFile script(programs + u'/' + name);
    if (script.open(QIODevice::WriteOnly))
        script.write("#!/bin/sh\nexit 0\n");
    // Closed before use: it flushes the text, and Linux refuses to execute a file that is still
    // open for writing.
    script.close();
    chmodPath(script.fileName(), 0755);
    return programs;
}

// While the program it started gets ready, the caller's thread goes on: its timers fire,
// as its windows paint. Here the program's start is a timer of this thread that opens the
// server a moment later: a client that blocked the thread would never see it.
void TestDdeClient::waitingForTheProgramLetsTheThreadRun()
{
    const QString path =
        platform::dde::SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
    QVERIFY(!path.isEmpty());
    const platform::ScopedLibrarySearchDirs search({ProgramDir(QStringLiteral("PROGMAN"))});
    const platform::ScopedDdeStartWait wait(10000);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QList<QStringList> started;
    // Stands in for the real start: nothing is executed, and true tells the client that the
    // program is on its way. It captures the path, the server and the list by reference, so it is
    // declared after them and goes first.
    const platform::ScopedProgramLauncher launcher(
        [&](const QString& program, const QStringList& args) {
            started << (QStringList{QFileInfo(program).fileName()} + args);
            // Tied to the server, so the call is dropped if the server is gone. It fires only if
            // this thread's event loop turns while SetLink() waits.
            QTimer::singleShot(50, &server, [&] { server.listen(path); });
            return true;
        });
    Ticking ticking;

    TDdeClientConv conv;
    QVERIFY(conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    // Copied straight after SetLink(), so that it holds only the ticks of that call.
    const int ticksWhileOpening = ticking.ticks;
    // Exactly one start: the file name of the program found, then its single argument.
    QCOMPARE(started, (QList<QStringList>{{"PROGMAN", "PROGMAN"}}));
    QVERIFY(server.isListening());
    QVERIFY(ticksWhileOpening > 0);
    QVERIFY(conv.IsOpen());
}

// While the server takes its time to answer, the caller's thread goes on. Here the server
// is of this thread and answers from a timer: a client that blocked the thread would wait
// for an answer that could never come.
void TestDdeClient::waitingForTheAnswerLetsTheThreadRun()
{
    const QString path = platform::dde::SocketPath(QStringLiteral("SVC"), QStringLiteral("TOPIC"));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(server.listen(path));
    // All of this runs from the event loop of the thread that calls ExecuteMacro(), the accepting
    // of the connection included.
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* peer = server.nextPendingConnection();
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] {
            // The 100 ms leave room for about twenty ticks of 5 ms, so the count below does not
            // hang on a single one.
            QTimer::singleShot(100, peer, [peer] { peer->putChar(platform::dde::kAckDone); });
        });
    });
    Ticking ticking;
    TDdeClientConv conv;
    QVERIFY(conv.SetLink(QStringLiteral("SVC"), QStringLiteral("TOPIC")));
    // Opening the link may have let timers fire already; only ticks after this point count for the
    // answer.
    const int before = ticking.ticks;
    QVERIFY(conv.ExecuteMacro(QStringLiteral("[X()]"), true));
    QVERIFY(ticking.ticks > before);
}

void TestDdeClient::framesRoundTrip()
{
    using namespace platform::dde;
    QByteArray stream = EncodeMacro("[A()]") + EncodeMacro(QByteArray()) + EncodeMacro("été");
    // Starts true to show that taking a good frame sets it to false.
    bool corrupt = true;
    QCOMPARE(TakeMacro(stream, corrupt).value_or("?"), QByteArray("[A()]"));
    QVERIFY(!corrupt);
    // The "?" tells an empty macro, which is a valid frame, from no macro at all.
    QCOMPARE(TakeMacro(stream, corrupt).value_or("?"), QByteArray());
    // A copy without its last byte; the stream keeps the whole frame for the check that follows.
    QByteArray partial = stream.left(stream.size() - 1);
    QVERIFY(!TakeMacro(partial, corrupt).has_value());  // waits for the rest
    QVERIFY(!corrupt);
    QCOMPARE(TakeMacro(stream, corrupt).value_or("?"), QByteArray("été"));
    QVERIFY(stream.isEmpty());
    // With the highest byte first, 7f 00 00 00 reads as 2130706432. Such a frame must be reported
    // as corrupt, not waited for like the partial one. The length 4 is given because the literal
    // holds zeros.
    QByteArray huge = EncodeMacro(QByteArray()).replace(0, 4, QByteArray("\x7f\0\0\0", 4));
    QVERIFY(!TakeMacro(huge, corrupt).has_value());
    QVERIFY(corrupt);
}

void TestDdeClient::executeSendsTheTextUpToItsZero_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("wait");
    QTest::addColumn<char>("ack");
    QTest::addColumn<bool>("answer");
    const QByteArray group("[CreateGroup(TOCALIS,TOCALIS)]\r\n");
    // The server answers 0, a refusal, yet true is expected: a call that does not wait does not
    // report the answer.
    QTest::addRow("zero-terminated, not awaited")
        << group + QByteArray(1, '\0') << group << false << char(0) << true;
    QTest::addRow("awaited, carried out") << group << group << true << char(1) << true;
    QTest::addRow("awaited, refused") << group << group << true << char(0) << false;
    // The 11 bytes are five for the first macro, one zero and five for the second. Without the
    // length the array would end at the zero, and the row would test nothing.
    QTest::addRow("text after the zero is not sent")
        << QByteArray("[A()]\0[B()]", 11) << QByteArray("[A()]") << true << char(1) << true;
}

void TestDdeClient::executeSendsTheTextUpToItsZero()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, received);
    QFETCH(bool, wait);
    QFETCH(char, ack);
    QFETCH(bool, answer);
    RecordingServer server(
        platform::dde::SocketPath(QStringLiteral("SVC"), QStringLiteral("TOPIC")), ack);
    server.start();
    server.WaitReady();
    QVERIFY(server.listening);
    TDdeClientConv conv;
    QVERIFY(conv.SetLink(QStringLiteral("SVC"), QStringLiteral("TOPIC")));
    QVERIFY(conv.IsOpen());
    QCOMPARE(conv.ExecuteMacro(sent, wait), answer);
    // Closing ends the server's read loop at once; otherwise its thread would sit in a 10 s read
    // while the test waits just as long.
    conv.CloseLink();
    QVERIFY(!conv.IsOpen());
    QVERIFY(server.wait(10000));
    // Compares the whole list, so a second frame or a trailing zero on the wire would fail as
    // well.
    QCOMPARE(server.macros, QList<QByteArray>{received});
}

void TestDdeClient::noServerAndNoProgramFailsAtOnce()
{
    TDdeClientConv conv;
    QVERIFY(!conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(!conv.IsOpen());
    QVERIFY(!conv.ExecuteMacro(QStringLiteral("[CreateGroup(X)]"), false));
    // A service name is also a program's name, so one with a path in it or an empty one must fail
    // too.
    QVERIFY(!conv.SetLink(QStringLiteral("../PROGMAN"), QStringLiteral("PROGMAN")));
    QVERIFY(!conv.SetLink(QString(), QStringLiteral("PROGMAN")));
}

void TestDdeClient::manualModeOpensOnlyWhenAsked()
{
    RecordingServer server(
        platform::dde::SocketPath(QStringLiteral("SVC"), QStringLiteral("TOPIC")), 1);
    server.start();
    server.WaitReady();
    TDdeClientConv conv;
    // Set before SetLink(), which would otherwise open the conversation itself, as the other tests
    // rely on.
    conv.SetConnectMode(platform::TDataMode::ddeManual);
    // True here means only that the names were taken; the server sees no connection until
    // OpenLink().
    QVERIFY(conv.SetLink(QStringLiteral("SVC"), QStringLiteral("TOPIC")));
    QVERIFY(!conv.IsOpen());
    QCOMPARE(conv.DdeService(), QStringLiteral("SVC"));
    QCOMPARE(conv.DdeTopic(), QStringLiteral("TOPIC"));
    QVERIFY(conv.OpenLink());
    QVERIFY(conv.ExecuteMacro(QStringLiteral("[X()]"), true));
    conv.CloseLink();
    QVERIFY(server.wait(10000));
    QCOMPARE(server.macros, QList<QByteArray>{"[X()]"});
}

void TestDdeClient::detachedProgramHasItsOwnSessionAndNoOutput()
{
    const QString report = run_->filePath(QStringLiteral("report"));
    // The shell's pid, its session id (field 6 of the stat line) and the targets of descriptors 0
    // and 2 make four lines. Descriptor 1 is left out because exec has pointed it at the report.
    // The final mv makes the report appear complete, so the waiting test never reads half of it.
    const QString script = QStringLiteral(
        "exec > \"$1.tmp\"; echo $$; cat /proc/$$/stat | cut -d' ' -f6; "
        "readlink /proc/$$/fd/0 /proc/$$/fd/2; mv \"$1.tmp\" \"$1\"");
    // After -c and the script, "sh" becomes $0 and the report's path $1.
    QVERIFY(platform::StartDetachedProgram(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), report}));
    QTRY_VERIFY(QFileInfo::exists(report));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1], lines[0]);  // session id = its own pid
    QCOMPARE(lines[2], QByteArray("/dev/null"));
    QCOMPARE(lines[3], QByteArray("/dev/null"));
    // A program that cannot be executed must come back as false, not as a start that fails unseen.
    QVERIFY(!platform::StartDetachedProgram(run_->filePath(QStringLiteral("missing")), {}));
}

void TestDdeClient::detachedStartAllocatesNothingAfterTheFork()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the sanitizer's allocator cannot be watched by replacing malloc");
#endif
    // Another thread may hold the allocator's lock when the child is forked: a child that
    // allocates before its exec can wait for it forever.
    const QString marker = run_->filePath(QStringLiteral("marker"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Preloaded into the helper process only; the test's own allocations stay unwatched.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TOCALIS_FORKALLOC));
    env.insert(QStringLiteral("TOCALIS_FORK_MARKER"), marker);
    // Gives -1 for a helper that did not start, hung or crashed, so 0 stands for a normal end with
    // that code.
    const auto run = [&env](const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TOCALIS_START_DETACHED), args);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
                   ? process.exitCode()
                   : -1;
    };
    // The helper returns 0 here however its child ended, so the marker is the proof that the watch
    // caught the allocation.
    QCOMPARE(run({QStringLiteral("--allocate")}), 0);
    QVERIFY2(QFileInfo::exists(marker), "the watch does not see a child allocate");
    // Left in place, it would make the check of the real start fail whatever that start did.
    QVERIFY(QFile::remove(marker));

    // The exec loads the preloaded library afresh with its flag at 0, so what /bin/true allocates
    // itself is not recorded.
    QCOMPARE(run({QStringLiteral("/bin/true"), QStringLiteral("an argument")}), 0);
    QVERIFY2(!QFileInfo::exists(marker), "a child of the start allocated before its exec");
}

// Gives the tests an application object and event loop without needing a display; the timers and
// the waiting client depend on that loop.
QTEST_GUILESS_MAIN(TestDdeClient)
#include "tst_ddeclient.moc"
