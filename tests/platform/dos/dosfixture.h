// A drive table over a temporary directory: Z: is the directory itself, C: its
// subdirectory "c"; the process starts each test in C:'s root.
#pragma once

#include "platform/dos/drives.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

namespace dostest {

class DriveFixture {
public:
    DriveFixture() : saved_(QDir::currentPath())
    {
        QDir(tmp_.path()).mkpath(QStringLiteral("c"));
        platform::dos::DriveTable t;
        t.insert(QLatin1Char('C'), c());
        t.insert(QLatin1Char('Z'), tmp_.path());
        platform::dos::SetDriveTable(t);
        QDir::setCurrent(c());
    }
    ~DriveFixture() { QDir::setCurrent(saved_); }

    QString root() const { return QFileInfo(tmp_.path()).canonicalFilePath(); }
    QString c() const { return root() + QStringLiteral("/c"); }
    QString c(const QString& rel) const { return c() + QLatin1Char('/') + rel; }

private:
    QTemporaryDir tmp_;
    QString saved_;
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
