/*
 * Turns a DOS name into an open directory descriptor plus one last name in it. Reach has
 * LocateDosPath split the name, OpenDirectories walk from the drive root one openat at a time, and
 * findName settle how the last component is spelled on disk; that last name is not opened here.
 * The Place that comes back owns its descriptor and is what WriteProtected judges, while
 * AttributesOf works from a descriptor, a name and a stat result.
 */
#include "platform/dos/walk.h"

#include "platform/dos/faults.h"

#include "platform/files/filenames.h"
#include "platform/files/names.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

namespace platform::dos {

namespace {
QString& injectedWriteProtectedTree()
{
    static QString dir;
    return dir;
}
}  // namespace

QString testing::WriteProtectedTree() { return injectedWriteProtectedTree(); }
void testing::SetWriteProtectedTree(QString dir) { injectedWriteProtectedTree() = std::move(dir); }

namespace walk {
namespace {

// The existing name in `dirFd` that `name` finds (MatchNoCase), else the name as given.
QByteArray findName(int dirFd, const QString& name, NameMatch match)
{
    const QByteArray exact = EncodeName(name);
    if (match == NameMatch::Exact)
        return exact;
    const QByteArray found = MatchNoCase(dirFd, exact);
    return found.isEmpty() ? exact : found;
}

}  // namespace

// ENOENT here means a missing file; OpenDirectories turns it into PathNotFound itself, since there
// the missing name is a directory on the way.
DosError FromErrno(int e)
{
    switch (e) {
    case ENOENT:
        return DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return DosError::PathNotFound;
    case ELOOP:  // the last name is a link
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
        return DosError::AccessDenied;
    case EMFILE:
    case ENFILE:
        return DosError::TooManyOpenFiles;
    case EBADF:
        return DosError::InvalidHandle;
    case EROFS:
        return DosError::WriteProtect;
    case ENOMEM:
        return DosError::InsufficientMemory;
    case EIO:
    default:
        return DosError::GeneralFailure;
    }
}

QByteArray ProcPath(int fd, const QByteArray& leaf)
{
    // Descriptor 7 and leaf X give "/proc/self/fd/7/X"; the path means this only while the
    // descriptor stays open.
    QByteArray p = "/proc/self/fd/" + QByteArray::number(fd);
    if (!leaf.isEmpty())
        p += '/' + leaf;
    return p;
}

DosResult<int> OpenDirectories(const DosLocation& loc, qsizetype count, NameMatch match,
                               QString& path)
{
    // The root is the table's own choice: a link up to it is followed, none below it.
    UniqueFd fd(::open(EncodeName(loc.root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return DosError::PathNotFound;
    path = loc.root;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray name = findName(fd.get(), loc.components[i], match);
        UniqueFd next(
            ::openat(fd.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int e = errno;
            return (e == ENOENT || e == ENOTDIR || e == ELOOP) ? DosError::PathNotFound
                                                               : FromErrno(e);
        }
        // The child was opened relative to its parent, so the parent may be closed now, which the
        // assignment does.
        fd = std::move(next);
        path +=
            (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + DecodeName(name);
    }
    return fd.release();
}

DosResult<Place> Reach(const QString& name, int maxLength, NameMatch match)
{
    const QString dosName = name.left(maxLength);
    if (dosName.isEmpty())
        return DosError::FileNotFound;
    const std::optional<DosLocation> loc = LocateDosPath(dosName);
    if (!loc)
        return DosError::InvalidDrive;
    // "C:\A\B" opens A and leaves B as the leaf; "C:\" has no components, so the count stops at 0
    // and the leaf stays empty.
    const qsizetype parents = std::max<qsizetype>(0, loc->components.size() - 1);
    QString path;
    const DosResult<int> dir = OpenDirectories(*loc, parents, match, path);
    if (!dir.Ok())
        return dir.Error();
    Place place{UniqueFd(dir.Value()), path, QByteArray()};
    if (!loc->components.isEmpty())
        place.leaf = findName(dir.Value(), loc->components.last(), match);
    return place;
}

bool WriteProtected(const Place& place)
{
    const QString& injected = injectedWriteProtectedTree();
    // Compared as text with a path that begins at the canonical root, so the injected directory
    // must be spelled the same way, with no slash at its end.
    if (!injected.isEmpty() &&
        (place.dirPath == injected || place.dirPath.startsWith(injected + QLatin1Char('/'))))
        return true;
    struct statvfs vfs;
    return ::fstatvfs(place.dir.get(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

std::uint16_t AttributesOf(int dirFd, const QByteArray& leaf, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return attr::Directory;
    if (!S_ISREG(st.st_mode))
        return 0;
    std::uint16_t a = ReadOnlyMode(st) ? attr::ReadOnly : 0;
    unsigned char kept = 0;
    // The buffer holds one byte: a missing attribute or a longer value makes the call fail, and
    // then the mode bit alone counts. The mask limits what the stored byte can add to Hidden,
    // System and Archive.
    if (::lgetxattr(ProcPath(dirFd, leaf).constData(), kAttribXattr, &kept, 1) == 1)
        a |= kept & kKeptInXattr;
    return a;
}

}  // namespace walk
}  // namespace platform::dos
