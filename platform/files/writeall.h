// Writing a whole buffer to a descriptor: write() may take less than asked, or be
// interrupted by a signal, and both are no error.
#pragma once

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

namespace platform {

// True once every byte is written; false at the first real error (errno says which).
inline bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace platform
