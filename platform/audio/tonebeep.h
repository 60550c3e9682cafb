// The audible beep: a short tone through the default audio output, queued.
//
// The tone lives in the multimedia library (mmsystem), with the sound client: the program links
// neither, and the library is loaded when the first beep is asked for, within that call, or
// earlier through LoadToneBeep, once the program's window is up. Where the library or its
// tone is missing, every beep rings the bell.
#pragma once

#include "platform/sound/beep.h"

namespace platform {

// An idle tone output is closed after this long: an open stream keeps the sound card awake.
inline constexpr int kToneIdleCloseMs = 1000;
// From the last beep asked for until its output has closed: the idle close, plus the beep,
// the silence before it and the buffer behind it, with room for the server.
inline constexpr int kToneOutputClosedMs = kToneIdleCloseMs + 500;

// The program's beep for the whole of its run, one object made after the application
// object: the tone installed, the windowing system's bell where no tone is heard. Its end,
// once the windows are gone, empties the queue and, when a beep was asked for lately, runs
// the event loop until the tone's output has closed: the beep being heard ends, and the
// player is at rest before the program's teardown.
class ProgramBeep {
public:
    ProgramBeep();
    ~ProgramBeep();
    ProgramBeep(const ProgramBeep&) = delete;
    ProgramBeep& operator=(const ProgramBeep&) = delete;
};

// Makes MessageBeep play the tone (through SetBeepSink). Loads nothing yet.
void InstallToneBeep();

// Loads the tone now, so that the first beep need not wait for it. Does nothing unless the
// tone beep is installed.
void LoadToneBeep();

// The library's entry: the tone's sink, ringing `bell` where there is no output.
inline constexpr char kToneBeepEntry[] = "tocalisToneBeep";

}  // namespace platform
