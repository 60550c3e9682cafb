// WinHelp: starts the help viewer WINHELP on a help file, at its contents or at a topic.
// The viewer reports a missing help file; WinHelp reports a missing viewer, each in a box.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

namespace platform {

inline constexpr unsigned HELP_CONTEXT = 0x0001;
inline constexpr unsigned HELP_QUIT = 0x0002;
inline constexpr unsigned HELP_CONTENTS = 0x0003;

// The file a help file name stands for: a trailing ">window" part dropped; a bare name
// looked up, without regard to case, beside the program, then in the current directory.
// Only a file that no other user could have put there or changed counts (the rule of
// TrustedFile, as for the libraries we load). A bare name found nowhere comes back beside
// the program, so that the viewer can say which file is missing.
QString ResolveHelpFile(const QString& name);

// Starts WINHELP: "WINHELP <file>" for the contents, "WINHELP <file> <context>" for a
// topic. HELP_QUIT does nothing here (each viewer closes on its own). Returns false and
// shows a box when the viewer cannot be started.
bool WinHelp(QWidget* owner, const QString& file, unsigned command, std::uint32_t data);

}  // namespace platform
