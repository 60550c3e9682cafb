// The audible beep: a short tone through the default audio output, queued.
//
// The tone lives in the multimedia library (mmsystem), with Qt Multimedia: the program links
// neither, and the library is loaded when the first beep is asked for, within that call, or
// earlier through LoadToneBeep, once the program's window is up. Where the library or its
// tone is missing, every beep rings the bell.
#pragma once

namespace platform {

// Makes MessageBeep play the tone (through SetBeepSink). Loads nothing yet.
void InstallToneBeep();

// Loads the tone now, so that the first beep need not wait for it. Does nothing unless the
// tone beep is installed.
void LoadToneBeep();

// The library's entry: the tone's sink, ringing `bell` where there is no output.
inline constexpr char kToneBeepEntry[] = "tocalisToneBeep";

}  // namespace platform
