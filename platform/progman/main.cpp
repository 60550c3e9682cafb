// PROGMAN [--idle-timeout SECONDS] [TOPIC]
// Program Manager's DDE service: takes CreateGroup, ShowGroup, AddItem and DeleteGroup
// macros on the socket of service PROGMAN and the topic (PROGMAN), and keeps the groups as
// desktop menu entries. Runs in "/", never where it was started from. Stands down when
// another server already answers, waits for one that is leaving; quits when idle, once it
// has answered every conversation that reached it.
#include "platform/dde/ddewire.h"
#include "platform/files/programs.h"
#include "platform/progman/menuentries.h"
#include "platform/progman/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kDefaultIdleSeconds = 30;
// An idle time of more than a day is a mistyped number, not a wish.
constexpr double kMaxIdleSeconds = 24 * 60 * 60;
// The one argument is the topic, as the DDE client starts us: PROGMAN PROGMAN.
constexpr qsizetype kMaxTopics = 1;
constexpr int kProbeMs = 500;
// How long a new server waits for one that is leaving: that one answers everything it took
// first, and drops a conversation that stopped talking after 10 s.
constexpr int kWaitForLeavingServerMs = 15000;
constexpr int kLockPollMs = 20;

bool SomeoneAnswers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answered = probe.waitForConnected(kProbeMs);
    probe.abort();
    return answered;
}

enum class Name { Ours, Taken, Unusable };

// The name's lock is held for the server's life. A second PROGMAN stands down while another
// server answers; while the lock is held but nobody answers, the holder is leaving (or not
// listening yet), and we wait for it rather than leave the client with nobody.
Name TakeName(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Name::Unusable;
    const QDeadlineTimer deadline(kWaitForLeavingServerMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return SomeoneAnswers(socketPath) ? Name::Taken : Name::Ours;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Name::Unusable;
        if (SomeoneAnswers(socketPath) || deadline.hasExpired())
            return Name::Taken;
        QThread::msleep(kLockPollMs);
    }
}

// The pictures the build drew, carried in our resources.
QByteArray MenuIcon(const QString& icon, int size)
{
    const QString base = icon == u"tocalis-winhelp" ? QStringLiteral("winhelp") : icon;
    QFile file(QStringLiteral(":/menu/icons/%1%2.png")
                   .arg(base, size == 32 ? QString() : QStringLiteral("-%1").arg(size)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);  // a client may leave before its answer is written
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PROGMAN"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Program Manager DDE service"));
    parser.addHelpOption();
    const QCommandLineOption idleOption(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Quit after <seconds> without a conversation (0: never)."),
        QStringLiteral("seconds"), QString::number(kDefaultIdleSeconds));
    parser.addOption(idleOption);
    parser.addPositionalArgument(QStringLiteral("topic"), QStringLiteral("PROGMAN"));
    parser.process(app);

    bool numeric = false;
    const double idleSeconds = parser.value(idleOption).toDouble(&numeric);
    const QStringList positional = parser.positionalArguments();
    const QString topic = positional.isEmpty() ? QStringLiteral("PROGMAN") : positional.first();
    if (!numeric || idleSeconds < 0 || idleSeconds > kMaxIdleSeconds ||
        positional.size() > kMaxTopics || topic.compare(u"PROGMAN", Qt::CaseInsensitive) != 0) {
        std::fputs("PROGMAN: usage: PROGMAN [--idle-timeout SECONDS] [PROGMAN]\n", stderr);
        return 2;
    }

    // Nothing of ours is relative: leave the installation medium free to go.
    if (::chdir("/") != 0)
        return 1;

    const QString path = platform::dde::SocketPath(QStringLiteral("PROGMAN"), topic);
    if (path.isEmpty()) {
        std::fputs("PROGMAN: no private runtime directory\n", stderr);
        return 1;
    }
    switch (TakeName(path)) {
    case Name::Ours:
        break;
    case Name::Taken:
        return 0;  // another server has the conversation
    case Name::Unusable:
        std::fputs("PROGMAN: cannot lock the conversation's name\n", stderr);
        return 1;
    }

    // Menu entries outlive the medium and the build: they name the installed viewer only.
    progman::MenuStore store(
        progman::DefaultMenuDirs(), progman::TranslateDosPath,
        [] { return platform::FindInstalledPlatformProgram(QStringLiteral("WINHELP")); }, MenuIcon);
    progman::ProgmanServer server(store, static_cast<int>(idleSeconds * 1000));
    QObject::connect(&server, &progman::ProgmanServer::idle, &app, &QCoreApplication::quit);
    if (!server.Listen(path)) {
        std::fputs("PROGMAN: cannot listen\n", stderr);
        return 1;
    }
    return app.exec();
}
