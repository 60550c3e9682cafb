// The platform's own programs (WINHELP, PROGMAN): where they are found and how they start.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The program named `name` among the platform programs (LibrarySearchDirs(): beside the
// running program, the build's platform directory, the installed one), matched without
// regard to case; never the current directory or PATH. Empty when it is nowhere.
QString FindPlatformProgram(const QString& name);

// Starts `program` with `args` detached: its own session, no terminal, stdin, stdout and
// stderr on /dev/null. True when it was executed.
bool StartDetachedProgram(const QString& program, const QStringList& args);

}  // namespace platform
