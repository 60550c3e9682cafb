// Inside the DOS layer only: how a DOS name is reached. From the root of its drive, each
// directory on the way is opened in turn without following a link (O_PATH, O_NOFOLLOW), so
// the operation that follows acts, through the *at calls, on the directory that the name
// names and on nothing that a link leads to.
#pragma once

#include "platform/dos/dosfiles.h"
#include "platform/dos/drives.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::dos::walk {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept
    {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

constexpr const char* kAttribXattr = "user.dos.attrib";
constexpr std::uint16_t kKeptInXattr = attr::Hidden | attr::System | attr::Archive;

DosError FromErrno(int e);
inline bool ReadOnlyMode(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }
inline bool SameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A path by which the kernel reaches the open `fd` itself, then `leaf` in it without
// following it (for the calls that have no *at form: xattrs, chmod of an O_PATH file).
QByteArray ProcPath(int fd, const QByteArray& leaf = QByteArray());

// A directory reached from a drive root, and one name in it (empty: the root itself).
struct Place {
    UniqueFd dir;  // O_PATH
    QString dirPath;
    QByteArray leaf;
};

// Opens the root of `loc`, then its first `count` components as directories. 3 when one is
// missing, a link or not a directory.
DosResult<int> OpenDirectories(const DosLocation& loc, qsizetype count, NameMatch match,
                               QString& path);

// The parent directory of `name` (its first `maxLength` characters), opened, and the name
// of its last component in it, matched as `match` says. 2 for an empty name, 15 an unknown
// drive, 3 a missing or linked directory on the way.
DosResult<Place> Reach(const QString& name, int maxLength, NameMatch match);

// Reading, writing or changing the place is refused by its medium: mounted read-only, or
// made so by testing::ScopedWriteProtectedTree.
bool WriteProtected(const Place& place);

// DOS attributes of `leaf` in `dirFd`, whose lstat is `st`: a link has none.
std::uint16_t AttributesOf(int dirFd, const QByteArray& leaf, const struct stat& st);

}  // namespace platform::dos::walk
