#include "platform/dos/dosfiles.h"

#include "platform/dos/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

constexpr const char* kAttribXattr = "user.dos.attrib";
constexpr std::uint16_t kKeptInXattr = attr::Hidden | attr::System | attr::Archive;

struct OpenFileInfo {
    bool writable;
};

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

std::optional<DosError>& injectedCloseFault()
{
    static std::optional<DosError> fault;
    return fault;
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

DosError fromErrno(int e)
{
    switch (e) {
    case ENOENT:
        return DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DosError::PathNotFound;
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
        return DosError::GeneralFailure;
    default:
        return DosError::GeneralFailure;
    }
}

// 2 when only the last component is missing, 3 when a directory on the way is.
DosError missingError(const QString& linuxPath, int e)
{
    if (e != ENOENT)
        return fromErrno(e);
    return QFileInfo(QFileInfo(linuxPath).absolutePath()).isDir() ? DosError::FileNotFound
                                                                  : DosError::PathNotFound;
}

DosResult<QString> resolve(const QString& name, int maxLength, NameMatch match)
{
    const QString dosName = name.left(maxLength);
    if (dosName.isEmpty())
        return DosError::FileNotFound;
    const QString path = DosToLinuxPath(dosName, match);
    if (path.isEmpty())
        return DosError::InvalidDrive;
    return path;
}

bool readOnlyMode(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

std::uint16_t attributesOf(const QString& path, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return attr::Directory;
    std::uint16_t a = readOnlyMode(st) ? attr::ReadOnly : 0;
    unsigned char kept = 0;
    if (::getxattr(encoded(path).constData(), kAttribXattr, &kept, 1) == 1)
        a |= kept & kKeptInXattr;
    return a;
}

FileHandle registerHandle(int fd, bool writable)
{
    std::lock_guard lock(handleMutex());
    handles()[fd] = OpenFileInfo{writable};
    return fd;
}

std::optional<OpenFileInfo> lookupHandle(FileHandle h)
{
    std::lock_guard lock(handleMutex());
    const auto it = handles().find(h);
    if (it == handles().end())
        return std::nullopt;
    return it->second;
}

bool isExeName(const QString& linuxPath)
{
    return linuxPath.endsWith(QLatin1String(".EXE"), Qt::CaseInsensitive);
}

// Hidden, system and archive, where the file system keeps extended attributes.
void storeKeptBits(const QString& path, std::uint16_t attributes)
{
    const unsigned char kept = static_cast<unsigned char>(attributes & kKeptInXattr);
    if (kept != 0) {
        ::setxattr(encoded(path).constData(), kAttribXattr, &kept, 1, 0);
    } else {
        ::removexattr(encoded(path).constData(), kAttribXattr);
    }
}

bool matchesPattern(const QString& name, const QString& pattern)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    QString rx;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*')) {
            rx += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            rx += QLatin1Char('.');
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool includedByMask(std::uint16_t attributes, std::uint16_t mask)
{
    const std::uint16_t restricting = attr::Hidden | attr::System | attr::Directory;
    return (attributes & restricting & ~mask) == 0;
}

}  // namespace

DosResult<FileHandle> OpenFile(const QString& name, OpenMode mode)
{
    const DosResult<QString> path = resolve(name, kMaxNameLength, NameMatch::NoCase);
    if (!path.Ok())
        return path.Error();
    const QByteArray p = encoded(path.Value());
    struct stat st;
    if (::stat(p.constData(), &st) != 0)
        return missingError(path.Value(), errno);
    if (!S_ISREG(st.st_mode))
        return DosError::AccessDenied;
    const bool readWrite = mode == OpenMode::ReadWrite;
    if (readWrite && readOnlyMode(st))
        return DosError::AccessDenied;

    int fd = ::open(p.constData(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    bool writable = readWrite;
    if (fd < 0 && readWrite && (errno == EROFS || errno == EACCES || errno == EPERM)) {
        // Kept from writing by its medium or its owner: DOS opened it for reading.
        fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
        writable = false;
    }
    if (fd < 0)
        return missingError(path.Value(), errno);
    return registerHandle(fd, writable);
}

DosResult<FileHandle> CreateFile(const QString& name)
{
    const DosResult<QString> path = resolve(name, kMaxNameLength, NameMatch::NoCase);
    if (!path.Ok())
        return path.Error();
    const QByteArray p = encoded(path.Value());
    struct stat st;
    int fd;
    if (::stat(p.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || readOnlyMode(st))
            return DosError::AccessDenied;
        fd = ::open(p.constData(), O_RDWR | O_TRUNC | O_CLOEXEC);
    } else {
        const mode_t mode = isExeName(path.Value()) ? 0755 : 0666;
        fd = ::open(p.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    }
    if (fd < 0) {
        const int e = errno;
        return e == ENOENT ? DosError::PathNotFound : fromErrno(e);
    }
    return registerHandle(fd, true);
}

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
            if (done > 0)
                break;
            return errno == EIO ? DosError::ReadFault : fromErrno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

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
            const int e = errno;
            // A full disk (or the file size limit) stores fewer bytes, without an error.
            if (e == ENOSPC || e == EFBIG || e == EDQUOT || done > 0)
                break;
            return e == EIO ? DosError::WriteFault : fromErrno(e);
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
        return fromErrno(errno);
    return static_cast<std::int64_t>(st.st_size);
}

DosStatus CloseFile(FileHandle handle)
{
    std::optional<DosError> fault;
    {
        std::lock_guard lock(handleMutex());
        if (handles().erase(handle) == 0)
            return DosError::InvalidHandle;
        fault = injectedCloseFault();
        injectedCloseFault().reset();
    }
    const int rc = ::close(handle);
    const int e = errno;
    if (fault)
        return *fault;
    if (rc != 0 && e != EINTR)
        return e == EBADF ? DosError::InvalidHandle : DosError::WriteFault;
    return DosError::None;
}

bool SameFile(const QString& name1, const QString& name2)
{
    const DosResult<QString> a = resolve(name1, kMaxNameLength, NameMatch::NoCase);
    const DosResult<QString> b = resolve(name2, kMaxNameLength, NameMatch::NoCase);
    if (!a.Ok() || !b.Ok())
        return false;
    struct stat sa, sb;
    if (::stat(encoded(a.Value()).constData(), &sa) != 0)
        return false;
    if (::stat(encoded(b.Value()).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

DosStatus DeleteFile(const QString& name)
{
    const DosResult<QString> path = resolve(name, kMaxNameLength, NameMatch::NoCase);
    if (!path.Ok())
        return path.Error();
    const QByteArray p = encoded(path.Value());
    struct stat st;
    if (::lstat(p.constData(), &st) != 0)
        return missingError(path.Value(), errno);
    if (S_ISDIR(st.st_mode))
        return DosError::AccessDenied;
    if (!S_ISLNK(st.st_mode) && readOnlyMode(st))
        return DosError::AccessDenied;
    if (::unlink(p.constData()) != 0)
        return fromErrno(errno);
    return DosError::None;
}

DosStatus MakeDirectory(const QString& path)
{
    const DosResult<QString> dir = resolve(path, kMaxDirectoryLength, NameMatch::Exact);
    if (!dir.Ok())
        return dir.Error();
    if (::mkdir(encoded(dir.Value()).constData(), 0777) != 0) {
        const int e = errno;
        return e == ENOENT ? DosError::PathNotFound : fromErrno(e);
    }
    return DosError::None;
}

DosStatus RemoveDirectory(const QString& path)
{
    const DosResult<QString> dir = resolve(path, kMaxDirectoryLength, NameMatch::Exact);
    if (!dir.Ok())
        return dir.Error();
    const QByteArray p = encoded(dir.Value());
    struct stat st;
    if (::lstat(p.constData(), &st) != 0)
        return DosError::PathNotFound;
    if (!S_ISDIR(st.st_mode))
        return DosError::AccessDenied;
    const QString target = QFileInfo(dir.Value()).canonicalFilePath();
    const DriveTable table = CurrentDriveTable();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (QFileInfo(it.value()).canonicalFilePath() == target)
            return DosError::AccessDenied;
        if (DriveCurrentDirectory(it.key()) == target)
            return DosError::CurrentDirectory;
    }
    if (::rmdir(p.constData()) != 0)
        return fromErrno(errno);
    return DosError::None;
}

DosResult<std::uint16_t> GetAttributes(const QString& name)
{
    const DosResult<QString> path = resolve(name, kMaxNameLength, NameMatch::NoCase);
    if (!path.Ok())
        return path.Error();
    struct stat st;
    if (::stat(encoded(path.Value()).constData(), &st) != 0)
        return missingError(path.Value(), errno);
    return attributesOf(path.Value(), st);
}

DosStatus SetAttributes(const QString& name, std::uint16_t attributes)
{
    const DosResult<QString> path = resolve(name, kMaxNameLength, NameMatch::NoCase);
    if (!path.Ok())
        return path.Error();
    const QByteArray p = encoded(path.Value());
    struct stat st;
    if (::stat(p.constData(), &st) != 0)
        return missingError(path.Value(), errno);
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode))
        return DosError::AccessDenied;
    if (attributes & ~(attr::ReadOnly | kKeptInXattr))
        return DosError::AccessDenied;

    const bool readOnly = attributes & attr::ReadOnly;
    const mode_t mode =
        readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    // The extended attribute needs write access: store it while the file is writable.
    if (readOnly)
        storeKeptBits(path.Value(), attributes);
    if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(p.constData(), mode & 07777) != 0)
        return fromErrno(errno);
    if (!readOnly)
        storeKeptBits(path.Value(), attributes);
    return DosError::None;
}

DosStatus FindFirst(const QString& pattern, std::uint16_t attrMask, SearchRec& rec)
{
    FindClose(rec);
    const QString dosPattern = pattern.left(kMaxNameLength);
    const qsizetype cut = std::max({dosPattern.lastIndexOf(QLatin1Char('\\')),
                                    dosPattern.lastIndexOf(QLatin1Char('/')),
                                    dosPattern.lastIndexOf(QLatin1Char(':'))});
    const QString dosDir = cut < 0 ? QStringLiteral(".") : dosPattern.left(cut + 1);
    const QString namePattern = dosPattern.mid(cut + 1);
    const QString dir = DosToLinuxPath(dosDir, NameMatch::Exact);
    if (dir.isEmpty())
        return DosError::InvalidDrive;
    if (!QFileInfo(dir).isDir())
        return DosError::PathNotFound;

    const QChar drive = (dosDir.size() >= 2 && dosDir.at(1) == QLatin1Char(':'))
                            ? dosDir.at(0).toUpper()
                            : CurrentDrive();
    const QString root = QFileInfo(CurrentDriveTable().value(drive)).canonicalFilePath();
    const bool atRoot = QFileInfo(dir).canonicalFilePath() == root;
    if (!atRoot && (attrMask & attr::Directory)) {
        for (const char* dots : {".", ".."}) {
            if (matchesPattern(QLatin1String(dots), namePattern))
                rec.pending.push_back({QLatin1String(dots), attr::Directory, 0});
        }
    }
    QStringList names = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    names.sort(Qt::CaseSensitive);
    for (const QString& n : names) {
        if (!matchesPattern(n, namePattern))
            continue;
        const QString full = dir + QLatin1Char('/') + n;
        struct stat st;
        if (::stat(encoded(full).constData(), &st) != 0)
            continue;
        const std::uint16_t a = attributesOf(full, st);
        if (!includedByMask(a, attrMask))
            continue;
        rec.pending.push_back({n, a, S_ISDIR(st.st_mode) ? 0 : std::int64_t{st.st_size}});
    }
    return FindNext(rec);
}

DosStatus FindNext(SearchRec& rec)
{
    if (rec.next >= rec.pending.size())
        return DosError::NoMoreFiles;
    const SearchRec::Entry& e = rec.pending[rec.next++];
    rec.name = e.name;
    rec.attr = e.attr;
    rec.size = e.size;
    return DosError::None;
}

void FindClose(SearchRec& rec)
{
    rec.pending.clear();
    rec.next = 0;
}

namespace testing {
void FailNextClose(DosError error)
{
    std::lock_guard lock(handleMutex());
    injectedCloseFault() = error;
}
}  // namespace testing

}  // namespace platform::dos
