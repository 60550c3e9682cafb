// A masked edit that takes a time of day as hours, minutes and seconds ("23h 59' 59""): the
// countdown's length in the main window and the alarm time in its dialog. Both read it the
// same way, so that both refuse, warn and reset the same way.
#pragma once

#include "platform/time/timevalue.h"

#include <QString>

namespace platform {

class TMaskEdit;

// Two optional digits for each field, literals kept, '0' in unfilled positions.
inline const QString kTimeEntryMask = QStringLiteral("99h 99' 99\";1;0");
// The text set before anything is typed, and the text of a refused entry.
inline const QString kTimeEntryBlank = QStringLiteral("  h   '   \"");
inline const QString kTimeEntryZero = QStringLiteral("00h 00' 00\"");

// The time of day that `edit` shows: its displayed text, every character other than 1..9
// read as 0, hours, minutes and seconds from its three pairs of digits. An hour above 23 or
// minutes or seconds above 59: a warning box, the edit set to kTimeEntryZero, and 0.
TDateTime ReadTimeEntry(TMaskEdit& edit);

}  // namespace platform
