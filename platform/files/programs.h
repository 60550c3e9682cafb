// The platform's own programs (WINHELP, PROGMAN): where they are found and how they start.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/seam.h"

namespace platform {

// The program named `name` among the platform programs (LibrarySearchDirs(): beside the
// running program, the build's platform directory for a program of that build, the
// installed ones), matched without regard to case; never the current directory or PATH,
// never a file or directory another user could write. Its canonical path, or empty.
QString FindPlatformProgram(const QString& name);

// The same, in the installed platform only (UserPlatformDir(), then SystemPlatformDir()):
// what an installed program may name, since it must outlive the medium and the build.
QString FindInstalledPlatformProgram(const QString& name);

// Installs the platform this program runs with (PROGMAN, WINHELP, mmsystem.so, as its
// search finds them: from the installation disk beside it, or from its build) into
// UserPlatformDir(), unless the installed platform holds the same files already, then
// makes this program use the installed platform only. So an installation outlives its
// disk and the build tree. False, the search left as it was, when it could not be done.
bool InstallPlatform();

// Takes the platform InstallPlatform put in place out of UserPlatformDir() again, with its
// directory and the "tocalis" one above it when they are then empty: the user's last
// installation is gone. Programs running from there go on. False when something of ours
// stays.
bool UninstallPlatform();

// Whether a process of this user runs the program file `path` (or ran it from there, since
// replaced): such a program still has its directory and files in use.
bool ProgramRunning(const QString& path);

// Starts `program` with `args` detached: its own session, no terminal, stdin, stdout and
// stderr on /dev/null. True when it was executed; then `pid`, if given, is its process.
bool StartDetachedProgram(const QString& program, const QStringList& args, qint64* pid = nullptr);

// Starts the platform program `name` (FindPlatformProgram) with `args`, through the
// launcher in force: StartDetachedProgram, since the program outlives its caller and
// inherits no terminal. False when it is not found or did not start. WinHelp starts
// WINHELP so, and the DDE client the program of a service nobody answers.
bool StartPlatformProgram(const QString& name, const QStringList& args);

// How StartPlatformProgram starts the program it found. Tests replace it for a scope, to
// see what would be started or to start it themselves.
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& args)>;
void SetProgramLauncher(ProgramLauncher launcher);  // empty restores the real one
ProgramLauncher CurrentProgramLauncher();
using ScopedProgramLauncher = ScopedSeam<&CurrentProgramLauncher, &SetProgramLauncher>;

}  // namespace platform
