// A drive table over a temporary directory: Z: is the directory itself, C: its
// subdirectory "c"; the process starts each test in C:'s root.
#pragma once

#include "platform/dos/drives.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace dostest {

// Removes a tree whatever its names' bytes and modes, without following links (QDir's own
// removal drops names that are not UTF-8).
inline void removeTree(const QByteArray& dir)
{
    ::nftw(
        dir.constData(),
        [](const char* path, const struct stat* st, int type, FTW*) {
            if (type == FTW_DP)
                ::chmod(path, 0700);
            return type == FTW_DP ? ::rmdir(path) : (S_ISDIR(st->st_mode) ? 0 : ::unlink(path));
        },
        16, FTW_DEPTH | FTW_PHYS);
}

class DriveFixture {
public:
    DriveFixture() : saved_(QDir::currentPath()), table_(Table())
    {
        QDir(tmp_.path()).mkpath(QStringLiteral("c"));
        QDir::setCurrent(c());
    }
    ~DriveFixture()
    {
        QDir::setCurrent(saved_);
        removeTree(QFile::encodeName(tmp_.path()));
    }

    QString root() const { return QFileInfo(tmp_.path()).canonicalFilePath(); }
    QString c() const { return root() + QStringLiteral("/c"); }
    QString c(const QString& rel) const { return c() + QLatin1Char('/') + rel; }

private:
    platform::dos::DriveTable Table() const
    {
        platform::dos::DriveTable t;
        t.insert(QLatin1Char('C'), c());
        t.insert(QLatin1Char('Z'), tmp_.path());
        return t;
    }

    QTemporaryDir tmp_;
    QString saved_;
    platform::dos::ScopedDriveTable table_;  // the tree's table while the tree lasts
};

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The bytes of a file, or a null QByteArray when it cannot be read.
inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray b = f.readAll();
    if (b.isNull())
        b = QByteArray("");
    return b;
}

inline mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline void makeReadOnly(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), modeOf(path) & ~0222);
}

// What a directory holds, one line an entry: name, mode, bytes and the kept DOS attributes,
// for telling that nothing in it changed.
inline QStringList snapshot(const QString& dir)
{
    QStringList lines;
    for (const QString& n : QDir(dir).entryList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = dir + QLatin1Char('/') + n;
        struct stat st;
        const mode_t mode = ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
        char kept[8] = {};
        const ssize_t k =
            ::lgetxattr(QFile::encodeName(path).constData(), "user.dos.attrib", kept, sizeof kept);
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(n)
                     .arg(mode, 0, 8)
                     .arg(QString::fromLatin1(readBytes(path).toHex()))
                     .arg(k);
    }
    return lines;
}

// A directory below `base` whose path is 300 characters long, made with the directory named
// by its first 254 characters (where a reader that cuts values would go instead).
struct LongPath {
    QString full, cut;
};
inline LongPath makeLongPath(const QString& base)
{
    QString full = base + QLatin1Char('/');
    while (full.size() < 300)
        full += QStringLiteral("abcdefghi/");
    full.chop(1);
    const LongPath p{full, full.left(254)};
    QDir().mkpath(p.full);
    QDir().mkpath(p.cut);
    return p;
}

inline bool symlink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

inline QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

// Files written while this lives stop at `limit` bytes; the signal that would end the
// process is ignored, so the write comes back short instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit r = saved_;
        r.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    struct rlimit saved_;
    void (*oldHandler_)(int);
};

}  // namespace dostest
