#include "platform/files/trusted.h"

#include "platform/files/names.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

bool OwnedByUsOrRoot(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

// The group holds nobody but us: the user's own group, as Debian gives every user one, so
// that a umask of 002 does not make our directories untrusted.
bool GroupIsOurs(gid_t gid)
{
    // Only our effective primary group can qualify; a supplementary group is refused even when we
    // are its sole listed member.
    if (gid != ::getegid())
        return false;
    std::vector<char> buf(64 * 1024);
    passwd pw{};
    passwd* user = nullptr;
    // A missing entry is not an error to getpwuid_r: it returns 0 and leaves `user` null, so both
    // are tested. A failed lookup counts as "not ours".
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &user) != 0 || !user)
        return false;
    const QByteArray name(user->pw_name);
    std::vector<char> gbuf(64 * 1024);
    group gr{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, gbuf.data(), gbuf.size(), &found) != 0 || !found)
        return false;
    if (name != found->gr_name)
        return false;
    // An empty member list passes, as does one that names only the user.
    for (char** member = found->gr_mem; member && *member; ++member) {
        if (name != *member)
            return false;
    }
    return true;
}

bool WritableByOthers(const struct stat& st)
{
    if (st.st_mode & S_IWOTH)
        return true;
    // Mode 0775 passes when the group is ours and fails otherwise; 0777 has already been caught
    // above.
    return (st.st_mode & S_IWGRP) && !GroupIsOurs(st.st_gid);
}

QByteArray Canonical(const QString& path)
{
    if (path.isEmpty())
        return {};
    char* real = ::realpath(EncodeName(path).constData(), nullptr);
    if (!real)
        return {};
    const QByteArray result(real);
    std::free(real);
    return result;
}

// Every directory above `canonical` (which names no link) belongs to root or us, and those
// that others may write are sticky.
bool AncestorsTrusted(const QByteArray& canonical)
{
    // "/a/b/c": "/", "/a" and "/a/b".
    for (qsizetype end = 0; end >= 0; end = canonical.indexOf('/', end + 1)) {
        // At `end` 0 the slice would be empty, so the root is named outright. The last component
        // is not visited: callers test it themselves, by stricter rules.
        const QByteArray dir = end == 0 ? QByteArray("/") : canonical.left(end);
        struct stat st {};
        if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedByUsOrRoot(st))
            return false;
        // An ancestor with mode 1777 passes, one with 0777 does not.
        if (WritableByOthers(st) && !(st.st_mode & S_ISVTX))
            return false;
    }
    return true;
}

QString TrustedDirectoryBytes(const QByteArray& canonical)
{
    if (canonical.isEmpty())
        return {};
    struct stat st {};
    if (::lstat(canonical.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedByUsOrRoot(st) ||
        WritableByOthers(st))
        return {};
    if (canonical != "/" && !AncestorsTrusted(canonical))
        return {};
    return DecodeName(canonical);
}

QString XdgRuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable reads as an empty string, which is not absolute and so is refused too.
    return QDir::isAbsolutePath(xdg) ? PrivateDirectory(xdg) : QString();
}

QString SystemRuntimeDir()
{
    return PrivateDirectory(QStringLiteral("/run/user/%1").arg(::geteuid()));
}

// In the user's own cache, under a home that nobody else may write: nobody else can make it
// first, as anyone could a fixed name in /tmp.
QString HomeRuntimeDir()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = QDir::isAbsolutePath(cache) ? QDir::cleanPath(cache)
                                                     : QDir::homePath() + QStringLiteral("/.cache");
    // Only a missing base is created: on an existing one of ours, MakePrivateDirectory would strip
    // the group and other permissions from the user's whole cache directory.
    if (!QFileInfo::exists(base) && MakePrivateDirectory(base).isEmpty())
        return {};
    return MakePrivateDirectory(base + QStringLiteral("/tocalis-run"));
}

}  // namespace

QString TrustedDirectory(const QString& dir) { return TrustedDirectoryBytes(Canonical(dir)); }

QString TrustedFile(const QString& path)
{
    const QByteArray canonical = Canonical(path);
    const qsizetype slash = canonical.lastIndexOf('/');
    if (slash < 0)
        return {};
    struct stat st {};
    if (::lstat(canonical.constData(), &st) != 0 || !S_ISREG(st.st_mode) || !OwnedByUsOrRoot(st) ||
        WritableByOthers(st))
        return {};
    if (TrustedDirectoryBytes(slash == 0 ? QByteArray("/") : canonical.left(slash)).isEmpty())
        return {};
    return DecodeName(canonical);
}

QString PrivateDirectory(const QString& dir)
{
    const QByteArray canonical = Canonical(dir);
    if (canonical.isEmpty() || canonical == "/")
        return {};
    struct stat st {};
    // One we cannot write in is no place for our sockets and locks, even if it is ours.
    if (::lstat(canonical.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || (st.st_mode & S_IRWXU) != S_IRWXU)
        return {};
    return AncestorsTrusted(canonical) ? DecodeName(canonical) : QString();
}

QString MakePrivateDirectory(const QString& dir)
{
    const QByteArray path = EncodeName(dir);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    if (slash <= 0 || name.isEmpty() || name == "." || name == "..")
        return {};
    const QString parent = TrustedDirectory(DecodeName(path.left(slash)));
    if (parent.isEmpty())
        return {};
    // Made inside the parent's canonical form: no link on the way can lead elsewhere.
    const QByteArray made = EncodeName(parent) + (parent == u"/" ? "" : "/") + name;
    if (::mkdir(made.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(made.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::chmod(made.constData(), 0700) != 0)
        return {};
    return PrivateDirectory(DecodeName(made));
}

QString RuntimeDirectory(const std::function<bool(const QString&)>& accept)
{
    // Candidates run one at a time because HomeRuntimeDir may create directories: it is reached
    // only when the first two are empty or refused by `accept`.
    for (const auto candidate : {XdgRuntimeDir, SystemRuntimeDir, HomeRuntimeDir}) {
        const QString dir = candidate();
        if (!dir.isEmpty() && (!accept || accept(dir)))
            return dir;
    }
    return {};
}

QString OwnLinkTarget(const QString& link)
{
    // Each hop is checked where it lies; a chain longer than this is no tool's making.
    constexpr int kMaxHops = 8;
    QByteArray path = EncodeName(link);
    for (int hop = 0; hop < kMaxHops; ++hop) {
        struct stat st {};
        if (path.isEmpty() || ::lstat(path.constData(), &st) != 0)
            return {};
        if (!S_ISLNK(st.st_mode)) {
            if (hop == 0)
                return {};
            // The place the chain leads to, seen through its canonical form.
            const QByteArray canonical = Canonical(DecodeName(path));
            const qsizetype slash = canonical.lastIndexOf('/');
            if (slash < 0 || ::lstat(canonical.constData(), &st) != 0 || st.st_uid != ::geteuid() ||
                WritableByOthers(st) ||
                (canonical != "/" &&
                 TrustedDirectoryBytes(slash == 0 ? QByteArray("/") : canonical.left(slash))
                     .isEmpty()))
                return {};
            return DecodeName(canonical);
        }
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray parent =
            slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : path.left(slash);
        if (!OwnedByUsOrRoot(st) || TrustedDirectoryBytes(parent).isEmpty())
            return {};
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.constData(), target.data(), PATH_MAX);
        if (n <= 0)
            return {};
        const QByteArray next(target.data(), n);
        path = next.startsWith('/') ? next : parent + '/' + next;
    }
    return {};
}

}  // namespace platform
