/*
 * Resolves paths whose case may differ from the names on disk, and locates the running executable.
 * FindFileNoCase walks a path one component at a time, opening the directory found so far and
 * letting MatchNoCase pick the entry, which lists the directory only when the exact name is
 * missing. The path found so far is kept as bytes and decoded once the walk ends. Nothing is
 * cached, so each answer reflects the disk only at the time of the call.
 */
#include "platform/files/filenames.h"

#include "platform/files/names.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

QByteArray join(const QByteArray& base, const QByteArray& name)
{
    if (base.isEmpty())
        return name;
    if (base.endsWith('/'))
        return base + name;
    return base + '/' + name;
}

bool isLink(int dirFd, const QByteArray& name)
{
    struct stat st;
    return ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool ListEntries(int dirFd, QList<QByteArray>& names)
{
    // An O_PATH descriptor cannot be read, so "." is reopened for reading. closedir then closes
    // this new descriptor and leaves the caller's dirFd open.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!d) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    names.clear();
    while (const dirent* e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            names.append(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

QByteArray MatchNoCase(int dirFd, const QByteArray& name)
{
    struct stat st;
    // Not following links lets a dangling link count as an exact match.
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    QList<QByteArray> names;
    if (!ListEntries(dirFd, names))
        return {};
    const QString wanted = DecodeName(name);
    QByteArray firstLink;
    for (const QByteArray& n : names) {  // sorted, so the first of a kind is the answer
        if (DecodeName(n).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // With a link FOO.INI and a file Foo.ini, a search for foo.ini passes over the link,
        // though it sorts first, and returns Foo.ini.
        if (!isLink(dirFd, n))
            return n;
        if (firstLink.isEmpty())
            firstLink = n;
    }
    return firstLink;
}

QString FindFileNoCase(const QString& path)
{
    if (path.isEmpty())
        return {};
    // An empty start means a relative path, opened below as "."; "/" alone has no parts and comes
    // back as it is.
    QByteArray found = path.startsWith(QLatin1Char('/')) ? QByteArray("/") : QByteArray();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const int dirFd =
            ::open(found.isEmpty() ? "." : found.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return {};
        const QByteArray name = MatchNoCase(dirFd, EncodeName(part));
        ::close(dirFd);
        if (name.isEmpty())
            return {};
        found = join(found, name);
    }
    if (found.isEmpty())
        return {};
    return DecodeName(found);
}

bool FileExists(const QString& path)
{
    const QString found = FindFileNoCase(path);
    if (found.isEmpty())
        return false;
    struct stat st;
    // stat follows links, so a link to a regular file counts and a dangling one does not.
    return ::stat(EncodeName(found).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString ResolveFileName(const QString& path)
{
    const QString found = FindFileNoCase(path);
    if (!found.isEmpty())
        return found;
    // If only /data exists, /DATA/New.txt becomes /data/New.txt.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return path;  // a bare name, or a file at the root
    const QString dir = FindFileNoCase(path.left(slash));
    if (dir.isEmpty())
        return path;
    return dir + (dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           path.mid(slash + 1);
}

QString ProgramPath()
{
    // /proc rather than the application object, so that this works before one exists.
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error, so a completely filled buffer is doubled and
        // read again.
        if (static_cast<size_t>(n) < buf.size())
            return DecodeName(QByteArray(buf.data(), n));  // a directory not in UTF-8 kept whole
        buf.resize(buf.size() * 2);
    }
}

QString ProgramDir()
{
    const QString exe = ProgramPath();
    const int slash = exe.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    // For /prog, left(0) would give the empty string that means failure.
    if (slash == 0)
        return QStringLiteral("/");
    return exe.left(slash);
}

}  // namespace platform
