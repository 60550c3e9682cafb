#include "platform/dos/drives.h"

#include "platform/files/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <mutex>

#include <sys/statvfs.h>

namespace platform::dos {
namespace {

struct DriveState {
    bool loaded = false;
    DriveTable table;
    QMap<QChar, QString> currentDirs;  // drives other than the current one
};

std::recursive_mutex& stateMutex()
{
    static std::recursive_mutex m;
    return m;
}

DriveState& state()
{
    static DriveState s;
    if (!s.loaded) {
        s.loaded = true;
        s.table = ReadDriveTable(DriveSettingsPath());
    }
    return s;
}

QString absoluteClean(const QString& dir, const QString& base = QString())
{
    const QDir b(base.isEmpty() ? QDir::currentPath() : base);
    return QDir::cleanPath(b.absoluteFilePath(dir));
}

// Roots are compared in their canonical form, as getcwd reports the current directory.
QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

bool isUnder(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

QString join(const QString& dir, const QString& name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

QString rootOf(QChar drive)
{
    const DriveTable& t = state().table;
    const auto it = t.constFind(drive.toUpper());
    return it == t.constEnd() ? QString() : canonical(it.value());
}

// The drive whose root is the longest prefix of `path` (canonical), or a null QChar.
QChar driveHolding(const QString& path)
{
    QChar best;
    qsizetype bestLength = -1;
    const DriveTable& t = state().table;
    for (auto it = t.constBegin(); it != t.constEnd(); ++it) {
        const QString root = canonical(it.value());
        if (isUnder(path, root) && root.size() > bestLength) {
            best = it.key();
            bestLength = root.size();
        }
    }
    return best;
}

// The components of `path` below `root` (path lies under root).
QStringList componentsBelow(const QString& path, const QString& root)
{
    return path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The entry of `dir` named `name`: the exact name if it exists, else the first name in
// sorted order that matches without regard to case, else empty.
QString matchNoCase(const QString& dir, const QString& name)
{
    if (QFileInfo::exists(join(dir, name)))
        return name;
    QStringList names = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    names.sort(Qt::CaseSensitive);
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return QString();
}

struct ParsedPath {
    QChar drive;  // null: no drive known
    QString rest;
};

ParsedPath parse(const QString& dosPath)
{
    if (dosPath.size() >= 2 && dosPath.at(1) == QLatin1Char(':')) {
        const QChar letter = dosPath.at(0).toUpper();
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
            return {};
        return {letter, dosPath.mid(2)};
    }
    return {CurrentDrive(), dosPath};
}

}  // namespace

DriveTable DefaultDriveTable()
{
    DriveTable t;
    t.insert(QLatin1Char('C'), QDir::cleanPath(QDir::homePath()));
    t.insert(QLatin1Char('Z'), QStringLiteral("/"));
    return t;
}

QString DriveSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tocalis/drives.ini");
}

DriveTable ReadDriveTable(const QString& settingsPath)
{
    if (!QFileInfo(settingsPath).isFile())
        return DefaultDriveTable();
    const platform::TIniFile ini(settingsPath);
    const QString base = QFileInfo(settingsPath).absolutePath();
    DriveTable t;
    for (char c = 'A'; c <= 'Z'; ++c) {
        QString dir =
            ini.ReadString(QStringLiteral("Drives"), QString(QLatin1Char(c)), QString()).trimmed();
        if (dir.isEmpty())
            continue;
        if (dir == QLatin1String("~") || dir.startsWith(QLatin1String("~/")))
            dir = QDir::homePath() + dir.mid(1);
        t.insert(QLatin1Char(c), absoluteClean(dir, base));
    }
    return t.isEmpty() ? DefaultDriveTable() : t;
}

DriveTable CurrentDriveTable()
{
    std::lock_guard lock(stateMutex());
    return state().table;
}

void SetDriveTable(const DriveTable& table)
{
    std::lock_guard lock(stateMutex());
    DriveState& s = state();
    s.table.clear();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        s.table.insert(it.key().toUpper(), absoluteClean(it.value()));
    s.currentDirs.clear();
}

QList<QChar> AvailableDrives()
{
    std::lock_guard lock(stateMutex());
    QList<QChar> letters;
    const DriveTable& t = state().table;
    for (auto it = t.constBegin(); it != t.constEnd(); ++it) {
        if (QFileInfo(it.value()).isDir())
            letters.append(it.key());
    }
    return letters;
}

QChar CurrentDrive()
{
    std::lock_guard lock(stateMutex());
    return driveHolding(QDir::currentPath());
}

QString DriveCurrentDirectory(QChar drive)
{
    std::lock_guard lock(stateMutex());
    drive = drive.toUpper();
    const QString root = rootOf(drive);
    if (root.isEmpty())
        return QString();
    if (drive == CurrentDrive())
        return QDir::currentPath();
    const QString saved = state().currentDirs.value(drive);
    if (!saved.isEmpty() && isUnder(saved, root) && QFileInfo(saved).isDir())
        return saved;
    return root;
}

bool SetCurrentDrive(QChar drive)
{
    std::lock_guard lock(stateMutex());
    drive = drive.toUpper();
    const QString root = rootOf(drive);
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    const QChar current = CurrentDrive();
    if (current == drive)
        return true;
    const QString target = DriveCurrentDirectory(drive);
    const QString here = QDir::currentPath();
    if (!QDir::setCurrent(target))
        return false;
    if (!current.isNull())
        state().currentDirs.insert(current, here);
    return true;
}

bool ChangeDirectory(const QString& dosPath)
{
    std::lock_guard lock(stateMutex());
    const ParsedPath p = parse(dosPath);
    const QString dir = DosToLinuxPath(dosPath, NameMatch::Exact);
    if (p.drive.isNull() || dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    if (p.drive == CurrentDrive())
        return QDir::setCurrent(dir);
    state().currentDirs.insert(p.drive, canonical(dir));
    return true;
}

QString DosToLinuxPath(const QString& dosPath, NameMatch match)
{
    std::lock_guard lock(stateMutex());
    if (dosPath.isEmpty())
        return QString();
    const ParsedPath p = parse(dosPath);
    if (p.drive.isNull())
        return QString();
    const QString root = rootOf(p.drive);
    if (root.isEmpty())
        return QString();

    QStringList parts;
    const bool absolute =
        p.rest.startsWith(QLatin1Char('\\')) || p.rest.startsWith(QLatin1Char('/'));
    if (!absolute)
        parts = componentsBelow(canonical(DriveCurrentDirectory(p.drive)), root);
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString& c : p.rest.split(separators, Qt::SkipEmptyParts)) {
        if (c == QLatin1String("."))
            continue;
        if (c == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(c);
    }

    QString path = root;
    bool existing = match == NameMatch::NoCase;
    for (const QString& c : parts) {
        QString name = c;
        if (existing) {
            const QString found = matchNoCase(path, c);
            if (found.isEmpty()) {
                existing = false;
            } else {
                name = found;
            }
        }
        path = join(path, name);
    }
    return path;
}

QString LinuxToDosPath(const QString& linuxPath)
{
    std::lock_guard lock(stateMutex());
    const QString path = canonical(absoluteClean(linuxPath));
    const QChar drive = driveHolding(path);
    if (drive.isNull())
        return QString();
    const QStringList parts = componentsBelow(path, rootOf(drive));
    return QString(drive) + QStringLiteral(":\\") + parts.join(QLatin1Char('\\'));
}

std::int64_t DiskFree(std::uint8_t driveNumber)
{
    std::lock_guard lock(stateMutex());
    if (driveNumber > 26)
        return -1;
    const QChar drive =
        driveNumber == 0 ? CurrentDrive() : QChar(static_cast<char16_t>(u'A' + driveNumber - 1));
    if (drive.isNull())
        return -1;
    const QString root = rootOf(drive);
    if (root.isEmpty())
        return -1;
    struct statvfs vfs;
    if (::statvfs(QFile::encodeName(root).constData(), &vfs) != 0)
        return -1;
    return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

}  // namespace platform::dos
