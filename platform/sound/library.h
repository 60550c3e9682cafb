// Loadable libraries by name, with the results their callers rely on:
// LoadLibrary gives a handle of 32 or more, or an error code below 32.
//
// A bare name ("mmsystem") gets the suffix ".so" and is looked up, without regard to case as
// DOS did, in LibrarySearchDirs(): beside the running program; then, only for a program that
// runs from inside the build tree that made it, that build's platform directory; then the
// platform installed for the user and for the system. Never the current directory, and no
// directory or file that another user could write (see trusted.h). A name holding a "/" is
// taken as a path.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/seam.h"

namespace platform {

using HINSTANCE = std::uint16_t;

// LoadLibrary's results below it are error codes; from it on, handles.
inline constexpr HINSTANCE kFirstHandle = 32;
inline constexpr HINSTANCE kErrorFileNotFound = 2;     // no such library
inline constexpr HINSTANCE kErrorInvalidLibrary = 11;  // found, but could not be loaded
inline constexpr HINSTANCE kErrorOutOfHandles = 8;

HINSTANCE LoadLibrary(const QString& name);
void* GetProcAddress(HINSTANCE library, const char* procName);  // nullptr when absent
void FreeLibrary(HINSTANCE library);

// Where the platform (PROGMAN, WINHELP, mmsystem.so) is installed: for the user,
// $XDG_DATA_HOME/tocalis/platform (~/.local/share/... by default), and for the system,
// <prefix>/lib/tocalis (`make install`).
QString UserPlatformDir();
QString SystemPlatformDir();

// The directories searched by default by a program that runs from `programDir`.
QStringList PlatformSearchDirs(const QString& programDir);

// Directories searched for a bare name, in order: PlatformSearchDirs(ProgramDir()) unless
// replaced.
QStringList LibrarySearchDirs();
// Replaces the directories searched (tests, and a program that moved to the installed
// platform); an empty list restores the default.
void SetLibrarySearchDirs(const QStringList& dirs);
// The list in force in place of the default; empty when the default is in force.
QStringList ReplacedLibrarySearchDirs();
using ScopedLibrarySearchDirs = ScopedSeam<&ReplacedLibrarySearchDirs, &SetLibrarySearchDirs>;

// Number of handles currently held (tests check that a probe released what it loaded).
int LoadedLibraryCount();

}  // namespace platform
