// File names as DOS matched them: an existing file is found whatever the case of its name
// on disk (an exact match first), and a new file is created with the name as asked.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// The entries of the directory open as `dirFd` (an O_PATH descriptor will do), without "."
// and "..", sorted by their bytes. False when it cannot be read.
bool ListEntries(int dirFd, QList<QByteArray>& names);

// The entry of the directory open as `dirFd` that `name` (its bytes) finds: the exact name
// when it exists, whatever it is; otherwise, of the entries equal to it without regard to
// case, the first in byte order that is not a symbolic link, then the first link. Empty when
// none. A link loses because neither the DOS layer nor the profile files go through one: a
// stray link must not hide the user's file from reads and send writes beside it.
QByteArray MatchNoCase(int dirFd, const QByteArray& name);

// The path of the existing file or directory that `path` names, each component matched
// without regard to case, or an empty string when there is none. Relative paths stay
// relative to the current directory.
QString FindFileNoCase(const QString& path);

// True when FindFileNoCase finds a regular file.
bool FileExists(const QString& path);

// The path to open for `path`: the existing file if found, otherwise `path` with its
// directory part resolved without regard to case (so a new file lands beside the others).
QString ResolveFileName(const QString& path);

// Full path of the running executable, and its directory (no trailing slash).
QString ProgramPath();
QString ProgramDir();

}  // namespace platform
