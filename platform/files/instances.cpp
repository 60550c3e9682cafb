#include "platform/files/instances.h"

#include "platform/files/trusted.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// `dir` itself, not a link nor under one, is a private directory of ours (trusted.h).
bool IsPrivateDirectory(const QString& dir)
{
    return QDir::isAbsolutePath(dir) && PrivateDirectory(dir) == QDir::cleanPath(dir);
}

// The slot's file, opened without following a link (`create`: O_CREAT or 0); -1 unless it
// is a plain file of ours.
int OpenSlotFile(const QString& path, int create)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_RDWR | create | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QString SlotDirectory(const QString& directory)
{
    const QString dir = directory.isEmpty() ? RuntimeDirectory() : directory;
    return IsPrivateDirectory(dir) ? dir : QString();
}

QString SlotPath(const QString& dir, const QString& program, int index)
{
    return QStringLiteral("%1/%2-instance-%3.lock")
        .arg(dir, program.toLower(), QString::number(index));
}

}  // namespace

InstanceSlot::InstanceSlot(InstanceSlot&& other) noexcept
    : index_(other.index_), fd_(std::exchange(other.fd_, -1))
{
}

InstanceSlot& InstanceSlot::operator=(InstanceSlot&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        index_ = other.index_;
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceSlot::~InstanceSlot()
{
    if (fd_ >= 0)
        ::close(fd_);  // the lock goes with the last descriptor
}

InstanceSlot TakeInstanceSlot(const QString& program, const QString& directory)
{
    const QString dir = SlotDirectory(directory);
    if (dir.isEmpty())
        return {};
    for (int index = 0; index < kMaxInstances; ++index) {
        const int fd = OpenSlotFile(SlotPath(dir, program, index), O_CREAT);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return InstanceSlot(index, fd);
        ::close(fd);
    }
    return {};
}

// A shared lock is refused while a copy holds the number; held for an instant, it may make a
// copy that starts at that very moment take the next number.
bool InstanceRunning(const QString& program, const QString& directory)
{
    const QString dir = SlotDirectory(directory);
    if (dir.isEmpty())
        return false;
    for (int index = 0; index < kMaxInstances; ++index) {
        const int fd = OpenSlotFile(SlotPath(dir, program, index), 0);
        if (fd < 0)
            continue;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            return true;
    }
    return false;
}

}  // namespace platform
