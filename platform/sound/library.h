// Loadable libraries by name, with the results their callers rely on:
// LoadLibrary gives a handle of 32 or more, or an error code below 32.
//
// A bare name ("mmsystem") gets the suffix ".so" and is looked up, matching case as DOS did
// not, in LibrarySearchDirs(): beside the running program, then the platform directory of
// the build that made it, then the installed platform directory. Never the current
// directory. A name holding a "/" is taken as a path.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

using HINSTANCE = std::uint16_t;

inline constexpr HINSTANCE kErrorFileNotFound = 2;     // no such library
inline constexpr HINSTANCE kErrorInvalidLibrary = 11;  // found, but could not be loaded
inline constexpr HINSTANCE kErrorOutOfHandles = 8;

HINSTANCE LoadLibrary(const QString& name);
void* GetProcAddress(HINSTANCE library, const char* procName);  // nullptr when absent
void FreeLibrary(HINSTANCE library);

// Directories searched for a bare name, in order.
QStringList LibrarySearchDirs();
// Replaces the directories searched (tests); an empty list restores the default.
void SetLibrarySearchDirs(const QStringList& dirs);

// Number of handles currently held (tests check that a probe released what it loaded).
int LoadedLibraryCount();

}  // namespace platform
