/*
 * Writes a bus configuration, starts dbus-daemon on it and learns the address from the first line
 * the daemon prints. The constructor does all of this and ends with either an address or a reason
 * in skip_. The destructor ends the daemon.
 */
#include "tests/support/privatebus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace testing_support {
namespace {

// A session bus that lets its clients own any name and talk to anyone; no service files,
// so no name is started on demand.
QByteArray Config(const QString& socketDir)
{
    // With unix:dir= the daemon picks the socket's name itself, which is why the address has to be
    // read back from it.
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=") +
           socketDir.toUtf8() +
           QByteArrayLiteral(
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
}

constexpr int kStartPatienceMs = 20000;

}  // namespace

PrivateBus::PrivateBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        skip_ = QStringLiteral("dbus-daemon is not installed");
        // Set for this failure alone: the later ones leave it false, so TOCALIS_REQUIRE_BUS fails
        // the test instead of skipping it.
        missing_ = true;
        return;
    }
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!dir_.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(Config(dir_.path())) < 0) {
        skip_ = QStringLiteral("no room for the bus configuration");
        return;
    }
    // Closing flushes the buffered text, so the daemon reads the whole configuration.
    file.close();
    // Runs in the child before exec; it covers a test that dies without reaching the destructor.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    // --nofork keeps the daemon the very process QProcess started, so state() and kill() act on
    // it.
    daemon_.start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    // One deadline for all rounds: output without a newline wakes the loop but does not restart
    // the 20 seconds.
    QDeadlineTimer deadline(kStartPatienceMs);
    while (!daemon_.canReadLine() && !deadline.hasExpired() &&
           daemon_.state() != QProcess::NotRunning)
        daemon_.waitForReadyRead(int(deadline.remainingTime()));
    // Nothing to read gives an empty line, so one test covers both a timeout and an early exit.
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
        skip_ = QStringLiteral("dbus-daemon did not start");
}

PrivateBus::~PrivateBus()
{
    daemon_.kill();
    daemon_.waitForFinished();
}

void PrivateBus::BecomeSessionBus() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

}  // namespace testing_support
