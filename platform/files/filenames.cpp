#include "platform/files/filenames.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

bool entryExists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;  // a dangling link is still a name on disk
}

// The name in `dir` equal to `wanted` without regard to case. Several may match on a
// case-sensitive file system: the first in byte order wins, so the answer never depends
// on the order readdir happens to give.
QByteArray findInDirectory(const QByteArray& dir, const QString& wanted)
{
    DIR* d = ::opendir(dir.isEmpty() ? "." : dir.constData());
    if (!d)
        return {};
    std::vector<QByteArray> matches;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (QFile::decodeName(name).compare(wanted, Qt::CaseInsensitive) == 0)
            matches.push_back(name);
    }
    ::closedir(d);
    if (matches.empty())
        return {};
    return *std::min_element(matches.begin(), matches.end());
}

QByteArray join(const QByteArray& base, const QByteArray& name)
{
    if (base.isEmpty())
        return name;
    if (base.endsWith('/'))
        return base + name;
    return base + '/' + name;
}

}  // namespace

QString FindFileNoCase(const QString& path)
{
    if (path.isEmpty())
        return {};
    QByteArray found = path.startsWith(QLatin1Char('/')) ? QByteArray("/") : QByteArray();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QByteArray exact = join(found, QFile::encodeName(part));
        if (entryExists(exact)) {
            found = exact;
            continue;
        }
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
        const QByteArray name = findInDirectory(found, part);
        if (name.isEmpty())
            return {};
        found = join(found, name);
    }
    if (found.isEmpty())
        return {};
    return QFile::decodeName(found);
}

bool FileExists(const QString& path)
{
    const QString found = FindFileNoCase(path);
    if (found.isEmpty())
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(found).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString ResolveFileName(const QString& path)
{
    const QString found = FindFileNoCase(path);
    if (!found.isEmpty())
        return found;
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
        if (static_cast<size_t>(n) < buf.size())
            return QFile::decodeName(QByteArray(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

QString ProgramDir()
{
    const QString exe = ProgramPath();
    const int slash = exe.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return exe.left(slash);
}

}  // namespace platform
