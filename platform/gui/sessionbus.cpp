/*
 * Probes the D-Bus session bus over a raw Unix socket and hides it from the process when it stays
 * mute. The address in the environment is reduced to the socket of its first entry, Ask connects
 * there and waits for a first reply, and only a Silent verdict makes KeepFromSilentSessionBus
 * overwrite the variable. Connecting, sending and reading share one deadline, so the waits
 * together stay within kSessionBusAnswerMs.
 */
#include "platform/gui/sessionbus.h"

#include "platform/logging.h"

#include <QByteArrayList>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// Waits for `events` on `fd` until `deadline`; false on a timeout or an error.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a millisecond left truncates to 0 and counts as a timeout, so poll never gets
        // a negative value, which would wait without end. After EINTR the time left is computed
        // anew: signals do not extend the wait.
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        if (n > 0)
            return (p.revents & events) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

enum class Probe { Answers, Fails, Silent };

// Connects and starts the authentication every bus answers: any line back will do.
Probe Ask(const QByteArray& socketName)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketName.isEmpty() || size_t(socketName.size()) >= sizeof addr.sun_path)
        return Probe::Fails;
    std::memcpy(addr.sun_path, socketName.constData(), size_t(socketName.size()));
    // An abstract name is measured by its length alone, while a path also counts its closing NUL,
    // already there since addr is zeroed: 2 + 8 + 1 = 11 for "/run/bus", 2 + 4 = 6 for "\0bus".
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(socketName.size()) +
                                    (socketName.startsWith('\0') ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Probe::Fails;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSessionBusAnswerMs);
    Probe result = Probe::Silent;
    // EAGAIN means a full backlog, as when a bus no longer accepts: it is no refusal, and the
    // result stays Silent.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 && errno != EINPROGRESS &&
        errno != EAGAIN) {
        result = Probe::Fails;  // nobody there: the bus's own client fails as fast
    } else if (WaitFor(fd, POLLOUT, deadline)) {
        static const char hello[] = "\0AUTH\r\n";
        if (::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL) == ssize_t(sizeof hello - 1) &&
            WaitFor(fd, POLLIN, deadline)) {
            char reply[64];
            result = ::recv(fd, reply, sizeof reply, 0) > 0 ? Probe::Answers : Probe::Fails;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

QByteArray SessionBusSocket(const QByteArray& address)
{
    const QByteArray first = address.split(';').value(0);
    if (!first.startsWith("unix:"))
        return {};
    for (const QByteArray& pair : first.mid(5).split(',')) {
        const qsizetype eq = pair.indexOf('=');
        // Decoded only after the split, so that an escaped comma stays in the value: "/tmp/a%2Cb"
        // gives "/tmp/a,b".
        const QByteArray key = pair.left(eq), value = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
        if (eq > 0 && key == "path")
            return value;
        if (eq > 0 && key == "abstract")
            return '\0' + value;
    }
    return {};
}

bool KeepFromSilentSessionBus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray socketName = SessionBusSocket(address);
    if (socketName.isEmpty() || Ask(socketName) != Probe::Silent)
        return true;
    qCWarning(lcGui) << "the session bus at" << address.constData() << "does not answer within"
                     << kSessionBusAnswerMs << "ms: no accessibility bridge nor desktop notice";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
    return false;
}

}  // namespace platform
