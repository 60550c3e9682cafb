// A session bus that accepts and never answers (a frozen bus daemon, a stale address) must
// not keep a program from showing its windows: Qt's accessibility bridge and the desktop
// notices wait for it on the window's thread, up to D-Bus's call timeout several times over.
//
// Called before the application object: the bus is asked, briefly, whether it answers at
// all. One that does not is left out of this process and of the programs it starts, which
// would wait on it alike: its address is replaced by one that fails at once, so the bridge
// and the notices find no bus and the program goes on without them. A bus that answers, an
// address that fails at once, or one of a kind not probed here is left as it is.
#pragma once

#include <QByteArray>

namespace platform {

// How long the bus is given to answer.
inline constexpr int kSessionBusAnswerMs = 2000;

// False when the bus was left out.
bool KeepFromSilentSessionBus();

// The address put in the place of one that does not answer.
inline constexpr char kNoSessionBus[] = "unix:path=/dev/null";

// The socket of the first entry of a bus address ("unix:path=..." or "unix:abstract=...",
// an abstract name with its leading NUL); empty for any other kind.
QByteArray SessionBusSocket(const QByteArray& address);

}  // namespace platform
