#include "platform/progman/menufiles.h"

#include "platform/dos/walk.h"
#include "platform/files/filenames.h"
#include "platform/files/trusted.h"
#include "platform/files/writeall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace progman {

namespace {

using platform::dos::walk::UniqueFd;

// Someone else could change what such a directory holds under us.
bool Unsafe(const struct stat& st)
{
    // The sticky bit keeps other users from renaming or deleting our entries, so of the
    // directories we own 01777 passes and 0777 does not.
    return st.st_uid != ::geteuid() || ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX));
}

// A name from our callers is one component: never empty, ".", ".." or holding a "/".
bool PlainName(const QByteArray& name)
{
    // O_NOFOLLOW stops links but not "..", which would climb out of the directory, and a "/" would
    // let one call pass several directories unchecked.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// `name` in `dir` (reached as `path`) as a directory, opened without following a link, or
// through a link the user made (OwnLinkTarget); `path` becomes the place opened.
UniqueFd OpenDir(int dir, const QByteArray& name, QByteArray& path)
{
    const QByteArray here = path + '/' + name;
    UniqueFd fd(::openat(dir, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.valid() || ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
        path = here;
        return fd;
    }
    const QString target = platform::OwnLinkTarget(QFile::decodeName(here));
    if (target.isEmpty()) {
        errno = ELOOP;
        return {};
    }
    path = QFile::encodeName(target);
    return UniqueFd(::open(path.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The directory `dirs` below `base`, opened without following a link below the base but
// the user's own. `missing` tells a directory that is not there from one that may not be
// used.
UniqueFd OpenDirs(const QString& base, const QStringList& dirs, bool make, bool* missing = nullptr)
{
    if (missing)
        *missing = false;
    QByteArray path = QFile::encodeName(base);
    if (!QDir::isAbsolutePath(base))
        return {};
    UniqueFd fd(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT && make) {
        QDir().mkpath(base);
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fd = UniqueFd(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!fd.valid() && errno == ENOENT && missing)
        *missing = true;
    for (const QString& dir : dirs) {
        if (!fd.valid())
            return {};
        const QByteArray name = QFile::encodeName(dir);
        if (!PlainName(name))
            return {};
        const QByteArray parent = path;
        UniqueFd next = OpenDir(fd.get(), name, path);
        if (!next.valid() && errno == ENOENT && make &&
            (::mkdirat(fd.get(), name.constData(), 0755) == 0 || errno == EEXIST)) {
            path = parent;
            next = OpenDir(fd.get(), name, path);
        }
        if (!next.valid() && errno == ENOENT && missing)
            *missing = true;
        struct stat st;
        if (!next.valid() || ::fstat(next.get(), &st) != 0 || Unsafe(st))
            return {};
        fd = std::move(next);
    }
    return fd;
}

// Temporary files of ours that a PROGMAN killed mid-write left. We hold the name's lock, so
// no other PROGMAN writes here now: every one of them is stale.
void RemoveStaleTemporaries(int dir)
{
    QList<QByteArray> names;
    if (!platform::ListEntries(dir, names))
        return;
    for (const QByteArray& name : names) {
        struct stat st;
        if (name.startsWith(".tocalis") && name.contains(".tmp") &&
            ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(dir, name.constData(), 0);
    }
}

}  // namespace

bool MenuTree::Write(const QStringList& dirs, const QString& leaf, const QByteArray& bytes) const
{
    const QByteArray name = QFile::encodeName(leaf);
    const UniqueFd dir = OpenDirs(base_, dirs, true);
    if (!dir.valid() || !PlainName(name))
        return false;
    // An O_PATH descriptor cannot be written through; the *at calls need a real one.
    const UniqueFd real(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!real.valid())
        return false;
    RemoveStaleTemporaries(real.get());
    QByteArray tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = '.' + name + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::openat(real.get(), tmp.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool written = platform::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed ||
        ::renameat(real.get(), tmp.constData(), real.get(), name.constData()) != 0) {
        ::unlinkat(real.get(), tmp.constData(), 0);
        return false;
    }
    ::fsync(real.get());
    return true;
}

bool MenuTree::Remove(const QStringList& dirs, const QString& leaf) const
{
    const QByteArray name = QFile::encodeName(leaf);
    if (!PlainName(name))
        return false;
    bool missing = false;
    const UniqueFd dir = OpenDirs(base_, dirs, false, &missing);
    // Nothing can be below a directory that is missing. One that is a link or someone
    // else's we never wrote into, but we cannot look without following it: not gone.
    if (!dir.valid())
        return missing;
    const UniqueFd real(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return real.valid() && (::unlinkat(real.get(), name.constData(), 0) == 0 || errno == ENOENT);
}

bool MenuTree::Seen(const QStringList& dirs) const
{
    bool missing = false;
    // The order matters: OpenDirs sets `missing` during the left operand, before the right one is
    // read.
    return OpenDirs(base_, dirs, false, &missing).valid() || missing;
}

bool MenuTree::SameDirectory(const QStringList& dirs1, const QStringList& dirs2) const
{
    const UniqueFd a = OpenDirs(base_, dirs1, false);
    const UniqueFd b = OpenDirs(base_, dirs2, false);
    struct stat sa, sb;
    return a.valid() && b.valid() && ::fstat(a.get(), &sa) == 0 && ::fstat(b.get(), &sb) == 0 &&
           platform::dos::walk::SameInode(sa, sb);
}

bool MenuTree::IsFile(const QStringList& dirs, const QString& leaf) const
{
    const QByteArray name = QFile::encodeName(leaf);
    const UniqueFd dir = OpenDirs(base_, dirs, false);
    struct stat st;
    return dir.valid() && PlainName(name) &&
           ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode);
}

QStringList MenuTree::List(const QStringList& dirs, const QString& prefix, const QString& suffix,
                           bool directories) const
{
    QStringList found;
    const UniqueFd dir = OpenDirs(base_, dirs, false);
    QList<QByteArray> names;
    if (!dir.valid() || !platform::ListEntries(dir.get(), names))
        return found;
    for (const QByteArray& name : names) {
        const QString decoded = QFile::decodeName(name);
        struct stat st;
        if (!decoded.startsWith(prefix) || !decoded.endsWith(suffix) ||
            ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool ownDirectory =
            directories && S_ISLNK(st.st_mode) &&
            QFileInfo(platform::OwnLinkTarget(Base() + u'/' + dirs.join(u'/') + u'/' + decoded))
                .isDir();
        if (directories ? S_ISDIR(st.st_mode) || ownDirectory : S_ISREG(st.st_mode))
            found << decoded;
    }
    return found;
}

QByteArray MenuTree::Read(const QStringList& dirs, const QString& leaf) const
{
    const QByteArray name = QFile::encodeName(leaf);
    const UniqueFd dir = OpenDirs(base_, dirs, false);
    if (!dir.valid() || !PlainName(name))
        return {};
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the type check
    // below then refuses it.
    const int fd =
        ::openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    QFile file;
    // AutoCloseHandle gives the descriptor to the QFile, which closes it when it goes out of scope
    // after the read.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    return file.readAll();
}

}  // namespace progman
