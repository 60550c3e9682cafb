/*
 * Maps DOS drive letters and paths to Linux directories and names, and back. One table of letters
 * and directories, filled from the settings file on first use, sits behind a recursive mutex
 * together with the directories remembered for drives that are not current. LocateDosPath picks
 * the drive, starts from its root or its own current directory and resolves the components as
 * text; DosToLinuxPath then joins them under the root. The current drive is not stored but worked
 * out from getcwd, so switching drives means a chdir of the process.
 */
#include "platform/dos/drives.h"

#include "platform/dos/walk.h"
#include "platform/files/filenames.h"
#include "platform/files/inifile.h"
#include "platform/files/names.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::dos {
namespace {

struct DriveState {
    bool loaded = false;
    DriveTable table;
    QMap<QChar, QString> currentDirs;  // drives other than the current one
    QString unreadable;                // the settings file the table could not be read from
};

// Recursive because the public functions call one another with the lock held: DosToLinuxPath
// locks, then LocateDosPath, then CurrentDrive through parse. With a plain mutex the same thread
// would block on itself.
std::recursive_mutex& stateMutex()
{
    static std::recursive_mutex m;
    return m;
}

// The caller holds stateMutex(): the loaded flag and the table are filled here without a lock of
// their own. The first call reads the settings file, even when it comes from SetDriveTable, which
// then overwrites the result.
DriveState& state()
{
    static DriveState s;
    if (!s.loaded) {
        s.loaded = true;
        const QString path = DriveSettingsPath();
        bool unreadable = false;
        s.table = ReadDriveTable(path, &unreadable);
        if (unreadable)
            s.unreadable = path;
    }
    return s;
}

bool statOf(const QString& path, struct stat& st)
{
    return ::stat(EncodeName(path).constData(), &st) == 0;
}

bool isDirectory(const QString& path)
{
    struct stat st;
    return statOf(path, st) && S_ISDIR(st.st_mode);
}

QString absoluteClean(const QString& dir, const QString& base = QString())
{
    if (dir.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(dir);
    const QString b = base.isEmpty() ? ProcessDirectory() : base;
    return QDir::cleanPath(b + QLatin1Char('/') + dir);
}

// Roots are compared in their canonical form, as getcwd reports the current directory.
QString canonical(const QString& path)
{
    // realpath succeeds only for a path that exists; otherwise the text is merely tidied, with
    // links left unresolved. The returned buffer comes from malloc.
    char* real = ::realpath(EncodeName(path).constData(), nullptr);
    if (!real)
        return QDir::cleanPath(path);
    const QString c = DecodeName(QByteArray(real));
    std::free(real);
    return c;
}

bool isUnder(const QString& path, const QString& root)
{
    // "/" needs its own case, since appending a slash would give "//". For other roots the slash
    // keeps whole names apart: "/srv/ab" is not under "/srv/a".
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
    // With C: at /home/u and Z: at /, the path /home/u/x lies under both; the C: root has 7
    // characters against 1, so C: wins. When two letters share a root, the strict comparison keeps
    // the earlier letter, as the map runs in letter order.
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

// The entry of `dir` that `name` finds without regard to case (MatchNoCase), else empty.
QString matchNoCase(const QString& dir, const QString& name)
{
    const walk::UniqueFd fd(::open(EncodeName(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return QString();
    return DecodeName(MatchNoCase(fd.get(), EncodeName(name)));
}

struct ParsedPath {
    bool valid = false;
    QChar drive;  // null: no drive holds the process's current directory
    QString rest;
};

// "c:X" gives drive C and rest "X", still relative to that drive; "1:X" is invalid. Without a
// colon in second place the whole text is the rest, and the drive may be null while valid is true.
ParsedPath parse(const QString& dosPath)
{
    if (dosPath.size() >= 2 && dosPath.at(1) == QLatin1Char(':')) {
        const QChar letter = dosPath.at(0).toUpper();
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
            return {};
        return {true, letter, dosPath.mid(2)};
    }
    return {true, CurrentDrive(), dosPath};
}

QString homeDirectory()
{
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::getuid()))
            home = pw->pw_dir;
    }
    return home.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(DecodeName(home));
}

}  // namespace

DriveTable DefaultDriveTable()
{
    DriveTable t;
    t.insert(QLatin1Char('C'), homeDirectory());
    t.insert(QLatin1Char('Z'), QStringLiteral("/"));
    return t;
}

QString DriveSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tocalis/drives.ini");
}

DriveTable ReadDriveTable(const QString& settingsPath, bool* unreadable)
{
    const TMemIniFile ini(settingsPath);
    // cleanPath removes the file name together with the "..", so "/etc/x/drives.ini/.." becomes
    // "/etc/x", the base for relative entries.
    const QString base = absoluteClean(settingsPath + QStringLiteral("/.."));
    DriveTable t;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        QString dir =
            ini.ReadString(QStringLiteral("Drives"), QString(QChar(letter)), {}, kWholeValue);
        if (dir.isEmpty())
            continue;
        if (dir == QLatin1String("~") || dir.startsWith(QLatin1String("~/")))
            dir = homeDirectory() + dir.mid(1);
        t.insert(QChar(letter), absoluteClean(dir, base));
    }
    if (unreadable)
        *unreadable = ini.Unreadable();
    return t.isEmpty() ? DefaultDriveTable() : t;
}

void LoadDriveTable(const QString& settingsPath)
{
    std::lock_guard lock(stateMutex());
    bool unreadable = false;
    // SetDriveTable clears the unreadable path, so that path can be recorded only after it.
    SetDriveTable(ReadDriveTable(settingsPath, &unreadable));
    state().unreadable = unreadable ? settingsPath : QString();
}

QString UnreadableDriveTable()
{
    std::lock_guard lock(stateMutex());
    return state().unreadable;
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
    // Keys that differ only in case fall together: 'C' sorts before 'c', so the value under 'c' is
    // inserted last and stays.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        s.table.insert(it.key().toUpper(), absoluteClean(it.value()));
    s.currentDirs.clear();
    s.unreadable.clear();
}

QList<QChar> AvailableDrives()
{
    std::lock_guard lock(stateMutex());
    QList<QChar> letters;
    QList<QChar> unusable;
    for (const UnusableDrive& u : UnusableDrives())
        unusable.append(u.drive);
    for (const QChar d : state().table.keys()) {
        if (!unusable.contains(d))
            letters.append(d);
    }
    return letters;
}

QList<UnusableDrive> UnusableDrives()
{
    std::lock_guard lock(stateMutex());
    QList<UnusableDrive> found;
    const DriveTable& t = state().table;
    for (auto it = t.constBegin(); it != t.constEnd(); ++it) {
        const QByteArray path = EncodeName(it.value());
        struct stat st;
        std::optional<DriveFault> fault;
        // stat follows links, so a drive may be a link to a directory, and a ring of links shows
        // up as ELOOP. errno is examined at once; codes other than ELOOP and EACCES count as
        // Missing.
        if (::stat(path.constData(), &st) != 0) {
            fault = errno == ELOOP    ? DriveFault::Loop
                    : errno == EACCES ? DriveFault::Inaccessible
                                      : DriveFault::Missing;
        } else if (!S_ISDIR(st.st_mode)) {
            fault = DriveFault::NotADirectory;
        } else if (::access(path.constData(), X_OK) != 0) {
            fault = DriveFault::Inaccessible;
        }
        if (fault)
            found.append({it.key(), it.value(), *fault});
    }
    return found;
}

QString ProcessDirectory()
{
    // With a null pointer and size 0, glibc allocates a buffer as long as the path needs. The call
    // fails, for instance, when the directory has been removed.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return QString();
    const QString dir = DecodeName(QByteArray(cwd));
    std::free(cwd);
    return dir;
}

QChar CurrentDrive()
{
    std::lock_guard lock(stateMutex());
    return driveHolding(ProcessDirectory());
}

QString DriveCurrentDirectory(QChar drive)
{
    std::lock_guard lock(stateMutex());
    drive = drive.toUpper();
    const QString root = rootOf(drive);
    if (root.isEmpty())
        return QString();
    if (drive == CurrentDrive())
        return ProcessDirectory();
    // A remembered directory may have been deleted since, or no longer lie under the drive's root;
    // then the root is used in its place.
    const QString saved = state().currentDirs.value(drive);
    if (!saved.isEmpty() && isUnder(saved, root) && isDirectory(saved))
        return saved;
    return root;
}

bool SetCurrentDrive(QChar drive)
{
    std::lock_guard lock(stateMutex());
    drive = drive.toUpper();
    const QString root = rootOf(drive);
    if (root.isEmpty() || !isDirectory(root))
        return false;
    const QChar current = CurrentDrive();
    if (current == drive)
        return true;
    // Both directories are read before chdir, because afterwards the old one can no longer be
    // asked for. It is remembered only once chdir has succeeded, so that a failure leaves the
    // state as it was.
    const QString target = DriveCurrentDirectory(drive);
    const QString here = ProcessDirectory();
    if (::chdir(EncodeName(target).constData()) != 0)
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
    if (p.drive.isNull() || dir.isEmpty() || !isDirectory(dir))
        return false;
    if (p.drive == CurrentDrive())
        return ::chdir(EncodeName(dir).constData()) == 0;
    // Kept in canonical form, since DriveCurrentDirectory compares it with a canonical root.
    state().currentDirs.insert(p.drive, canonical(dir));
    return true;
}

std::optional<DosLocation> LocateDosPath(const QString& dosPath)
{
    std::lock_guard lock(stateMutex());
    if (dosPath.isEmpty())
        return std::nullopt;
    const ParsedPath p = parse(dosPath);
    if (!p.valid)
        return std::nullopt;
    const bool absolute =
        p.rest.startsWith(QLatin1Char('\\')) || p.rest.startsWith(QLatin1Char('/'));
    DosLocation loc{p.drive, QString(), {}};
    if (p.drive.isNull()) {
        // Started outside every drive: a bare name is in the directory the process is in.
        if (absolute)
            return std::nullopt;
        loc.root = canonical(ProcessDirectory());
    } else {
        loc.root = rootOf(p.drive);
        if (loc.root.isEmpty())
            return std::nullopt;
        // "C:X" starts from the current directory of C:, which need not be the process's own. It
        // is made canonical first so that cutting off the length of the root falls on a name
        // boundary.
        if (!absolute)
            loc.components = componentsBelow(canonical(DriveCurrentDirectory(p.drive)), loc.root);
    }
    // Split by hand: a name that is not UTF-8 is not valid UTF-16 for a regular expression.
    QString rest = p.rest;
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString& c : rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (c == QLatin1String("."))
            continue;
        // Resolved on the text alone, without looking at the disk. With A and B as the starting
        // components, "..\X" gives A and X; "..\..\..\X" gives just X, as ".." at the root has no
        // effect.
        if (c == QLatin1String("..")) {
            if (!loc.components.isEmpty())
                loc.components.removeLast();
            continue;
        }
        loc.components.append(c);
    }
    return loc;
}

QString DosToLinuxPath(const QString& dosPath, NameMatch match)
{
    std::lock_guard lock(stateMutex());
    const std::optional<DosLocation> loc = LocateDosPath(dosPath);
    if (!loc)
        return QString();
    QString path = loc->root;
    bool existing = match == NameMatch::NoCase;
    for (const QString& c : loc->components) {
        QString name = c;
        if (existing) {
            const QString found = matchNoCase(path, c);
            // After the first component that is not found there is nothing further down to search.
            // If only Docs exists, "C:\docs\New\a" becomes Docs/New/a below the root.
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
    if (::statvfs(EncodeName(root).constData(), &vfs) != 0)
        return -1;
    // Widened before multiplying, so the product is formed in 64 bits: 1000 free blocks of 4096
    // bytes give 4096000.
    return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

}  // namespace platform::dos
