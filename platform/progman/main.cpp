// PROGMAN [--idle-timeout SECONDS] [TOPIC]
// Program Manager's DDE service: takes CreateGroup, ShowGroup, AddItem and DeleteGroup
// macros on the socket of service PROGMAN and the topic (PROGMAN), and keeps the groups as
// desktop menu entries. Runs in "/", never where it was started from. Stands down when
// another server already answers; quits when idle.
#include "platform/dde/ddeclient.h"
#include "platform/files/programs.h"
#include "platform/dde/ddewire.h"
#include "platform/progman/menuentries.h"
#include "platform/progman/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kDefaultIdleSeconds = 30;
constexpr int kProbeMs = 500;

bool SomeoneAnswers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answered = probe.waitForConnected(kProbeMs);
    probe.abort();
    return answered;
}

// Held for the server's life: a second PROGMAN started at the same moment stands down
// instead of taking the name over. The descriptor stays open until exit.
bool TakeLock(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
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
    if (!numeric || idleSeconds < 0 || idleSeconds > 86400 || positional.size() > 1 ||
        topic.compare(u"PROGMAN", Qt::CaseInsensitive) != 0) {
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
    if (!TakeLock(path) || SomeoneAnswers(path))
        return 0;  // another server has the conversation

    // Menu entries outlive the medium and the build: they name the installed viewer only.
    progman::MenuStore store(progman::DefaultMenuDirs(), progman::TranslateDosPath, [] {
        return platform::FindInstalledPlatformProgram(QStringLiteral("WINHELP"));
    });
    progman::ProgmanServer server(store, static_cast<int>(idleSeconds * 1000));
    QObject::connect(&server, &progman::ProgmanServer::idle, &app, &QCoreApplication::quit);
    if (!server.Listen(path)) {
        std::fputs("PROGMAN: cannot listen\n", stderr);
        return 1;
    }
    return app.exec();
}
