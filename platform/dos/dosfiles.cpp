/*
 * Carries out DOS-style file calls on POSIX descriptors and answers with DOS error codes. A call
 * that takes a name first has the walk code turn it into an open directory and a last name (the
 * leaf), looks at the entry without following a link, and only then acts through the *at calls or
 * a checked descriptor. Opening and creating record the descriptor in a table shared under one
 * mutex, and reading, writing, measuring and closing accept only numbers found in that table. The
 * DOS rules on read-only files and protected media are tested before the system call that would
 * change anything, so their order decides which error the caller sees.
 */
#include "platform/dos/dosfiles.h"

#include "platform/dos/drives.h"
#include "platform/dos/walk.h"
#include "platform/files/names.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::dos {
namespace {

using walk::Place;
using walk::UniqueFd;

using walk::kAttribXattr;
using walk::kKeptInXattr;
// O_NONBLOCK keeps the open from hanging if the name has become a FIFO since it was looked at;
// openChecked clears it again once the file proves regular. O_NOCTTY keeps a terminal from
// becoming the controlling one.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// What the table remembers of an open descriptor: whether WriteFile may use it, which can be false
// although read-write was asked for.
struct OpenFileInfo {
    bool writable;
};

// Guards both the handle table and the injected close fault. Like them it is a function-local
// static, made at first use, so a call during static initialisation finds it ready.
std::mutex& handleMutex()
{
    static std::mutex m;
    return m;
}

std::map<FileHandle, OpenFileInfo>& handles()
{
    static std::map<FileHandle, OpenFileInfo> h;
    return h;
}

// One error for a later CloseFile to report, set by testing::FailNextClose; empty in normal
// running.
std::optional<DosError>& injectedCloseFault()
{
    static std::optional<DosError> fault;
    return fault;
}

// The handle is the descriptor number itself. The kernel reuses numbers, so the entry is assigned
// rather than inserted: the newest open decides `writable`.
FileHandle registerHandle(int fd, bool writable)
{
    std::lock_guard lock(handleMutex());
    handles()[fd] = OpenFileInfo{writable};
    return fd;
}

// Returns a copy, so the caller keeps no reference into the map after the lock is released.
std::optional<OpenFileInfo> lookupHandle(FileHandle h)
{
    std::lock_guard lock(handleMutex());
    const auto it = handles().find(h);
    if (it == handles().end())
        return std::nullopt;
    return it->second;
}

bool isExeName(const QByteArray& name) { return name.toUpper().endsWith(".EXE"); }

// Hidden, system and archive, where the file system keeps extended attributes.
void storeKeptBits(const QByteArray& path, std::uint16_t attributes)
{
    // One byte is enough, as the DOS attribute bits end at 0x20. Read-only is masked out because
    // the file mode carries it: 0x21 (read-only and archive) stores 0x20.
    const unsigned char kept = static_cast<unsigned char>(attributes & kKeptInXattr);
    // With no bit left the attribute is removed instead of stored as zero. Failures are ignored in
    // both branches, since a file system without extended attributes simply drops these bits.
    if (kept != 0) {
        ::setxattr(path.constData(), kAttribXattr, &kept, 1, 0);
    } else {
        ::removexattr(path.constData(), kAttribXattr);
    }
}

// Opens `leaf` of `dir`, checked to be the regular file `st` that was looked at.
int openChecked(const Place& p, int flags, const struct stat& st)
{
    const int fd = ::openat(p.dir.get(), p.leaf.constData(), flags | kOpenFlags);
    if (fd < 0)
        return -1;
    struct stat now;
    // The name may have been given to another file between the caller's look and this open, so the
    // descriptor itself is compared with `st`; the caller's checks on `st` then hold for what was
    // opened.
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || !walk::SameInode(now, st)) {
        ::close(fd);
        // Set after close, which may change errno; callers turn this value into their DOS error.
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The place of a name that is an entry of a directory; a drive's root is refused (5).
DosResult<Place> reachEntry(const QString& name, int maxLength, NameMatch match)
{
    DosResult<Place> p = walk::Reach(name, maxLength, match);
    // An empty leaf means the name led to the drive's root itself, which has no parent entry to
    // open, delete or rename.
    if (p.Ok() && p.Value().leaf.isEmpty())
        return DosError::AccessDenied;
    return p;
}

}  // namespace

DosResult<FileHandle> OpenFile(const QString& name, OpenMode mode)
{
    const DosResult<Place> p = reachEntry(name, kMaxNameLength, NameMatch::NoCase);
    if (!p.Ok())
        return p.Error();
    const Place& place = p.Value();
    struct stat st;
    if (::fstatat(place.dir.get(), place.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return walk::FromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return DosError::AccessDenied;
    // On a protected medium a read-only file passes the test below even when asked read-write. A
    // file of mode 0444 there skips the refusal, gets EROFS without an open being tried, and ends
    // up opened for reading; on a writable medium the same request is answered 5.
    const bool protectedMedium = walk::WriteProtected(place);
    const bool readWrite = mode == OpenMode::ReadWrite;
    if (readWrite && walk::ReadOnlyMode(st) && !protectedMedium)
        return DosError::AccessDenied;

    bool writable = readWrite;
    int fd = -1;
    if (writable) {
        if (protectedMedium)
            errno = EROFS;  // as the kernel refuses it there
        else
            fd = openChecked(place, O_RDWR, st);
        // Kept from writing by its medium, its owner or because it runs: DOS opened it for
        // reading.
        if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM || errno == ETXTBSY))
            writable = false;
    }
    // Reached for a read-only request and for a read-write one that was turned down. Other
    // failures, such as too many open files, leave `writable` set and go straight to the error
    // return.
    if (!writable)
        fd = openChecked(place, O_RDONLY, st);
    if (fd < 0)
        return walk::FromErrno(errno);
    // Records the access actually obtained, so a write through a handle that fell back to reading
    // is refused by WriteFile.
    return registerHandle(fd, writable);
}

DosResult<FileHandle> CreateFile(const QString& name)
{
    const DosResult<Place> p = reachEntry(name, kMaxNameLength, NameMatch::NoCase);
    if (!p.Ok())
        return p.Error();
    const Place& place = p.Value();
    if (walk::WriteProtected(place))
        return DosError::WriteProtect;
    struct stat st;
    int fd;
    if (::fstatat(place.dir.get(), place.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode) || walk::ReadOnlyMode(st))
            return DosError::AccessDenied;
        fd = openChecked(place, O_RDWR | O_TRUNC, st);
    } else if (errno == ENOENT) {
        // The umask still applies to both modes. O_EXCL below makes the creation fail if an entry
        // of that name has appeared since the look above, instead of opening something unchecked.
        const mode_t mode = isExeName(place.leaf) ? 0755 : 0666;
        fd = ::openat(place.dir.get(), place.leaf.constData(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } else {
        return walk::FromErrno(errno);
    }
    // The leaf was just found or is being created, so ENOENT is reported as a missing path (3),
    // not a missing file.
    if (fd < 0)
        return errno == ENOENT ? DosError::PathNotFound : walk::FromErrno(errno);
    return registerHandle(fd, true);
}

// Loops until `count` bytes have come or the file ends, because one read may return less than
// asked. An interrupted read is repeated.
DosResult<std::size_t> ReadFile(FileHandle handle, void* buffer, std::size_t count)
{
    if (!lookupHandle(handle))
        return DosError::InvalidHandle;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Bytes already in the buffer are reported as a short read rather than lost behind an
            // error; only a failure before the first byte gives an error code.
            if (done > 0)
                break;
            return errno == EIO ? DosError::ReadFault : walk::FromErrno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Repeats short writes as ReadFile repeats short reads. If 60 of 100 bytes fit before the disk is
// full, the answer is 60 and Ok; if none fit, it is 0 and still Ok, so the caller must compare the
// count to notice a full disk.
DosResult<std::size_t> WriteFile(FileHandle handle, const void* buffer, std::size_t count)
{
    const std::optional<OpenFileInfo> info = lookupHandle(handle);
    if (!info)
        return DosError::InvalidHandle;
    if (!info->writable)
        return DosError::AccessDenied;
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle, in + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before anything else can change errno, as it is tested several times below.
            const int e = errno;
            // A full disk (or the file size limit) stores fewer bytes, without an error.
            if (e == ENOSPC || e == EFBIG || e == EDQUOT || done > 0)
                break;
            return e == EIO ? DosError::WriteFault : walk::FromErrno(e);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

DosResult<std::int64_t> FileLength(FileHandle handle)
{
    if (!lookupHandle(handle))
        return DosError::InvalidHandle;
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return walk::FromErrno(errno);
    return static_cast<std::int64_t>(st.st_size);
}

// The entry leaves the table before the descriptor is closed. In the other order another thread
// could be given the same number by the kernel and register it, and the erase would then drop that
// new handle.
DosStatus CloseFile(FileHandle handle)
{
    std::optional<DosError> fault;
    {
        std::lock_guard lock(handleMutex());
        if (handles().erase(handle) == 0)
            return DosError::InvalidHandle;
        // The fault is taken once and cleared. An unknown handle returns above, so it does not use
        // the fault up.
        fault = injectedCloseFault();
        injectedCloseFault().reset();
    }
    // The real close runs even when a fault is injected, so a test does not leak the descriptor.
    const int rc = ::close(handle);
    const int e = errno;
    if (fault)
        return *fault;
    // On Linux the descriptor is already released when close reports EINTR, so that counts as
    // closed; trying again could close a number reused elsewhere.
    if (rc != 0 && e != EINTR)
        return e == EBADF ? DosError::InvalidHandle : DosError::WriteFault;
    return DosError::None;
}

// Compares device and inode, not spelling, so names differing in case or two hard links to one
// file are the same. A name that cannot be reached, a missing entry or a drive's root gives false.
bool SameFile(const QString& name1, const QString& name2)
{
    struct stat st[2];
    const QString* names[2] = {&name1, &name2};
    for (int i = 0; i < 2; ++i) {
        const DosResult<Place> p = walk::Reach(*names[i], kMaxNameLength, NameMatch::NoCase);
        if (!p.Ok() || p.Value().leaf.isEmpty() ||
            ::fstatat(p.Value().dir.get(), p.Value().leaf.constData(), &st[i],
                      AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    }
    return walk::SameInode(st[0], st[1]);
}

DosStatus DeleteFile(const QString& name)
{
    const DosResult<Place> p = reachEntry(name, kMaxNameLength, NameMatch::NoCase);
    if (!p.Ok())
        return p.Error();
    const Place& place = p.Value();
    struct stat st;
    if (::fstatat(place.dir.get(), place.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return walk::FromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return DosError::AccessDenied;
    // A link is exempt because its own mode bits say nothing about being read-only, and unlinkat
    // removes the link, not its target. This test precedes the medium's, so a read-only file on a
    // protected medium answers 5, not 19.
    if (!S_ISLNK(st.st_mode) && walk::ReadOnlyMode(st))
        return DosError::AccessDenied;
    if (walk::WriteProtected(place))
        return DosError::WriteProtect;
    if (::unlinkat(place.dir.get(), place.leaf.constData(), 0) != 0)
        return walk::FromErrno(errno);
    return DosError::None;
}

DosStatus ReplaceFile(const QString& from, const QString& to)
{
    const DosResult<Place> source = reachEntry(from, kMaxNameLength, NameMatch::NoCase);
    if (!source.Ok())
        return source.Error();
    const DosResult<Place> target = reachEntry(to, kMaxNameLength, NameMatch::NoCase);
    if (!target.Ok())
        return target.Error();
    struct stat st;
    if (::fstatat(source.Value().dir.get(), source.Value().leaf.constData(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0)
        return walk::FromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return DosError::AccessDenied;
    // `st` is reused for the target. A missing target is no error: the checks are skipped and the
    // rename simply gives the file its new name.
    if (::fstatat(target.Value().dir.get(), target.Value().leaf.constData(), &st,
                  AT_SYMLINK_NOFOLLOW) == 0 &&
        (!S_ISREG(st.st_mode) || walk::ReadOnlyMode(st)))
        return DosError::AccessDenied;
    if (walk::WriteProtected(target.Value()))
        return DosError::WriteProtect;
    // renameat swaps the name in one step but works only within one file system.
    if (::renameat(source.Value().dir.get(), source.Value().leaf.constData(),
                   target.Value().dir.get(), target.Value().leaf.constData()) != 0)
        return walk::FromErrno(errno);
    return DosError::None;
}

DosStatus MakeDirectory(const QString& path)
{
    const DosResult<Place> p = reachEntry(path, kMaxDirectoryLength, NameMatch::Exact);
    if (!p.Ok())
        return p.Error();
    const Place& place = p.Value();
    if (walk::WriteProtected(place))
        return DosError::WriteProtect;
    // Writable by its owner alone, whatever the umask lets through.
    if (::mkdirat(place.dir.get(), place.leaf.constData(), 0755) != 0)
        return errno == ENOENT ? DosError::PathNotFound : walk::FromErrno(errno);
    return DosError::None;
}

DosStatus RemoveDirectory(const QString& path)
{
    const DosResult<Place> p = reachEntry(path, kMaxDirectoryLength, NameMatch::Exact);
    if (!p.Ok())
        return p.Error();
    const Place& place = p.Value();
    struct stat st;
    if (::fstatat(place.dir.get(), place.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DosError::PathNotFound;
    if (!S_ISDIR(st.st_mode))
        return DosError::AccessDenied;
    // Compares by inode because drive and process directories arrive as full paths that may be
    // spelled differently. Here stat follows links, as those paths may pass through them; a path
    // that cannot be read counts as no match.
    const auto isDir = [&](const QString& dir) {
        struct stat other;
        return ::stat(EncodeName(dir).constData(), &other) == 0 && walk::SameInode(other, st);
    };
    const DriveTable table = CurrentDriveTable();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // The root is tested before the same drive's current directory, so a drive standing at its
        // own root answers 5 rather than 16.
        if (isDir(it.value()))
            return DosError::AccessDenied;
        if (isDir(DriveCurrentDirectory(it.key())))
            return DosError::CurrentDirectory;
    }
    if (isDir(ProcessDirectory()))
        return DosError::CurrentDirectory;
    if (walk::WriteProtected(place))
        return DosError::WriteProtect;
    // AT_REMOVEDIR makes this an rmdir, which refuses a directory that still has entries.
    if (::unlinkat(place.dir.get(), place.leaf.constData(), AT_REMOVEDIR) != 0)
        return walk::FromErrno(errno);
    return DosError::None;
}

DosResult<std::uint16_t> GetAttributes(const QString& name)
{
    // Uses walk::Reach directly, not reachEntry, because a drive's root is a valid question here
    // and is answered as a directory.
    const DosResult<Place> p = walk::Reach(name, kMaxNameLength, NameMatch::NoCase);
    if (!p.Ok())
        return p.Error();
    const Place& place = p.Value();
    if (place.leaf.isEmpty())
        return attr::Directory;
    struct stat st;
    if (::fstatat(place.dir.get(), place.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return walk::FromErrno(errno);
    return walk::AttributesOf(place.dir.get(), place.leaf, st);
}

DosStatus SetAttributes(const QString& name, std::uint16_t attributes)
{
    const DosResult<Place> p = reachEntry(name, kMaxNameLength, NameMatch::NoCase);
    if (!p.Ok())
        return p.Error();
    const Place& place = p.Value();
    // The file itself, not what a link names: changed through its descriptor's path.
    const UniqueFd file(
        ::openat(place.dir.get(), place.leaf.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        return walk::FromErrno(errno);
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return walk::FromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return DosError::AccessDenied;
    if (attributes & ~(attr::ReadOnly | kKeptInXattr))
        return DosError::AccessDenied;
    if (walk::WriteProtected(place))
        return DosError::WriteProtect;

    // An O_PATH descriptor cannot be given to fchmod or fsetxattr, so the changes go through its
    // path under /proc, which still names the file checked above even if the name has since moved.
    const QByteArray path = walk::ProcPath(file.get());
    const bool readOnly = attributes & attr::ReadOnly;
    // Setting read-only clears all three write bits, while clearing it gives back only the
    // owner's: 0664 becomes 0444, and then 0644.
    const mode_t mode =
        readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    // The extended attribute needs write access: store it while the file is writable.
    if (readOnly)
        storeKeptBits(path, attributes);
    // Only permission bits are compared, without the file type. When they already match, chmod is
    // skipped, so changing just the kept bits does not need the right to change the mode.
    if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(path.constData(), mode & 07777) != 0)
        return walk::FromErrno(errno);
    if (!readOnly)
        storeKeptBits(path, attributes);
    return DosError::None;
}

DosResult<EntryInfo> InspectEntry(const QString& name)
{
    const DosResult<Place> p = walk::Reach(name, kMaxDirectoryLength, NameMatch::Exact);
    if (!p.Ok())
        return p.Error();
    const Place& place = p.Value();
    struct stat st;
    // A drive's root has no leaf to look up, so the opened directory itself is examined.
    const int rc = place.leaf.isEmpty() ? ::fstat(place.dir.get(), &st)
                                        : ::fstatat(place.dir.get(), place.leaf.constData(), &st,
                                                    AT_SYMLINK_NOFOLLOW);
    // A missing last name is a successful answer with kind Missing; a missing directory on the way
    // was already returned as an error by Reach. The explicit DosResult gives both arms of the
    // conditional a common type.
    if (rc != 0)
        return errno == ENOENT ? DosResult<EntryInfo>(EntryInfo{}) : walk::FromErrno(errno);
    EntryInfo info;
    info.kind = S_ISLNK(st.st_mode)   ? EntryKind::Link
                : S_ISDIR(st.st_mode) ? EntryKind::Directory
                : S_ISREG(st.st_mode) ? EntryKind::File
                                      : EntryKind::Other;
    // Compared with the effective user, whose rights the file calls run under; for a link this is
    // the owner of the link itself.
    info.ownedByUser = st.st_uid == ::geteuid();
    info.writableByOthers = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return info;
}

namespace testing {
// Arms the error for the next CloseFile of an open handle; a second call before that replaces the
// first.
void FailNextClose(DosError error)
{
    std::lock_guard lock(handleMutex());
    injectedCloseFault() = error;
}

}  // namespace testing

}  // namespace platform::dos
