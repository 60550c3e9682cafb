// DOS drives over a Linux tree: each letter names a directory (by default C: is the home
// directory and Z: is "/"), read from the platform's settings file drives.ini, section
// [Drives], keys A to Z. The current drive is the one whose directory is the longest prefix
// of the process's current directory (C: lies inside Z:); every other drive keeps its own
// current directory, as DOS did. Linux names travel as bytes (names.h): a directory whose
// name is not UTF-8 is a drive like any other.
#pragma once

#include <QChar>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "platform/seam.h"

namespace platform::dos {

// Upper-case drive letter -> absolute Linux directory.
using DriveTable = QMap<QChar, QString>;

// C: = home directory ($HOME, else the user's entry in the passwd file), Z: = "/".
DriveTable DefaultDriveTable();

// GenericConfigLocation + "/tocalis/drives.ini".
QString DriveSettingsPath();

// The [Drives] section of the profile file `settingsPath`, every value read whole (no
// length limit), its bytes kept: when it names at least one drive (C=/some/dir), the table
// is exactly those drives; otherwise DefaultDriveTable(). "~" and "~/" stand for the home
// directory; a relative directory lies beside the settings file. `unreadable`, when given,
// tells whether something stood there that could not be read (a FIFO, a directory, a link
// that is not the user's own, no permission): never waited on, it gives the default table.
DriveTable ReadDriveTable(const QString& settingsPath, bool* unreadable = nullptr);

// The table in use; read from DriveSettingsPath() on first use.
DriveTable CurrentDriveTable();

// Puts in use the table read from `settingsPath`, as the first use does from
// DriveSettingsPath(), and the drives' own current directories are forgotten.
void LoadDriveTable(const QString& settingsPath);
// The settings file that the table in use could not be read from (so it is the default
// table), for the user to be told; empty when it was read, or absent.
QString UnreadableDriveTable();

// Replaces the table (letters are upper-cased, directories made absolute) and forgets the
// drives' own current directories. Meant for tests and for start-up.
void SetDriveTable(const DriveTable& table);
// Putting the table back forgets the drives' current directories too.
using ScopedDriveTable = ScopedSeam<&CurrentDriveTable, &SetDriveTable>;

// Mapped drives whose directory exists, in letter order (for the drive box).
QList<QChar> AvailableDrives();

// Why a drive of the table is not available.
enum class DriveFault {
    Missing,        // no such directory
    NotADirectory,  // a file, or another kind of entry
    Loop,           // symbolic links that lead back to themselves
    Inaccessible,   // the directory cannot be looked into
};

struct UnusableDrive {
    QChar drive;
    QString directory;
    DriveFault fault;
};

// The entries of the table that name no usable directory, in letter order.
QList<UnusableDrive> UnusableDrives();

// The drive holding the process's current directory; a null QChar when no drive does.
QChar CurrentDrive();

// The process's current directory, its bytes kept.
QString ProcessDirectory();

// Makes `drive` current: the process moves to that drive's own current directory (its root
// the first time). False, nothing changed, for an unknown or missing drive.
bool SetCurrentDrive(QChar drive);

// DOS CHDIR: `dosPath` (names matched exactly) becomes the current directory of its drive;
// the process moves there only when that drive is the current one.
bool ChangeDirectory(const QString& dosPath);

// The Linux current directory of `drive` (the process's one for the current drive), or
// empty for an unknown drive.
QString DriveCurrentDirectory(QChar drive);

enum class NameMatch {
    NoCase,  // existing components matched without regard to case, an exact match first
    Exact,   // every component as given (directories made, removed and searched)
};

// Where a DOS path lies: the root directory of its drive (canonical) and the components
// below it, "." and ".." resolved without climbing above the root, names as given. A path
// without a drive is on the current drive, relative to its current directory unless it
// starts with "\"; when no drive holds the process's current directory, a relative path
// without a drive lies below that directory. None for an unknown drive or an empty path.
struct DosLocation {
    QChar drive;  // null: below the process's current directory, on no drive
    QString root;
    QStringList components;
};
std::optional<DosLocation> LocateDosPath(const QString& dosPath);

// "C:\TOCALIS\TOCALIS.EXE" -> "<C root>/TOCALIS/TOCALIS.EXE" (LocateDosPath), "\" and "/"
// both separating. With NoCase, existing components are matched without regard to case;
// components that do not exist are kept as given. Empty for an unknown drive or an empty
// path.
QString DosToLinuxPath(const QString& dosPath, NameMatch match = NameMatch::NoCase);

// "<C root>/TOCALIS/X" -> "C:\TOCALIS\X", on the drive with the longest matching root;
// empty when no drive holds the path.
QString LinuxToDosPath(const QString& linuxPath);

// Bytes available to the user on a drive (statvfs f_bavail * f_frsize), 0 = the current
// drive, 1 = A: ... 26 = Z:; -1 for an invalid or unmapped drive.
std::int64_t DiskFree(std::uint8_t driveNumber);

}  // namespace platform::dos
