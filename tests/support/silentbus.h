// A session bus that accepts and never answers (a frozen bus daemon, a stale address).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

// A socket that accepts (the kernel's backlog does) and never says a word.
class SilentBus {
public:
    explicit SilentBus(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(fd_, 64) == 0;
        address_ = "unix:path=" + name;
    }
    ~SilentBus()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return ok_; }
    QByteArray Address() const { return address_; }

private:
    int fd_;
    bool ok_ = false;
    QByteArray address_;
};

}  // namespace testing_support
