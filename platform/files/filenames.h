// File names as DOS matched them: an existing file is found whatever the case of its name
// on disk (an exact match first), and a new file is created with the name as asked.
#pragma once

#include <QString>

namespace platform {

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
