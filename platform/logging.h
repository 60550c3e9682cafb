// Traces of the failures a routine handles without telling its caller why: the errno behind
// a refused write, the loader's message, an exception a step drops. One category per part,
// all quiet by default: their warnings show only where the rules turn them on, e.g.
// QT_LOGGING_RULES="tocalis.*.warning=true". Quiet, because every failure traced is already
// handled and, where the user must know, reported in a box or by a code; a program started
// from the desktop has nobody reading its standard error.
#pragma once

#include <QLoggingCategory>

namespace platform {

Q_DECLARE_LOGGING_CATEGORY(lcIni)       // tocalis.platform.ini: profile files
Q_DECLARE_LOGGING_CATEGORY(lcDde)       // tocalis.platform.dde: the DDE conversation
Q_DECLARE_LOGGING_CATEGORY(lcSound)     // tocalis.platform.sound: libraries, beeps, audio
Q_DECLARE_LOGGING_CATEGORY(lcPrograms)  // tocalis.platform.programs: platform programs
Q_DECLARE_LOGGING_CATEGORY(lcGui)       // tocalis.platform.gui: windows, boxes, help
// tocalis.platform.remote: commands from outside; at debug, each one's arrival on the
// boot-time clock (what the bench of a lap's delay reads)
Q_DECLARE_LOGGING_CATEGORY(lcRemote)

}  // namespace platform
