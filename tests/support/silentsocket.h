// A local socket that accepts (the kernel's backlog does) and never says a word: what a
// frozen server, or a stale socket something still listens on, looks like to its clients.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <QTemporaryDir>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

class SilentSocket {
public:
    explicit SilentSocket(const QString& path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)), path_(QFile::encodeName(path))
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ok_ = fd_ >= 0 && size_t(path_.size()) < sizeof addr.sun_path;
        if (ok_) {
            std::memcpy(addr.sun_path, path_.constData(), size_t(path_.size()));
            ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  ::listen(fd_, 64) == 0;
        }
    }
    ~SilentSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool Ok() const { return ok_; }
    QByteArray Path() const { return path_; }

private:
    int fd_;
    QByteArray path_;
    bool ok_ = false;
};

// For a test's variant run with TOCALIS_TEST_SILENT_SERVER set: this process's sound client
// pointed at a silent socket for as long as this lives (libpulse reads PULSE_SERVER at each
// connection). Elsewhere it does nothing.
class SilentSoundServerIfAsked {
public:
    SilentSoundServerIfAsked()
    {
        if (qEnvironmentVariableIsEmpty("TOCALIS_TEST_SILENT_SERVER"))
            return;
        dir_.emplace();
        socket_.emplace(dir_->filePath(QStringLiteral("native")));
        if (socket_->Ok())
            qputenv("PULSE_SERVER", "unix:" + socket_->Path());
    }
    bool Asked() const { return socket_.has_value(); }
    bool Ok() const { return !socket_ || socket_->Ok(); }

private:
    std::optional<QTemporaryDir> dir_;
    std::optional<SilentSocket> socket_;
};

}  // namespace testing_support
