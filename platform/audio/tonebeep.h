// The audible beep: a short tone through the default audio output, queued.
#pragma once

namespace platform {

// Makes MessageBeep play the tone (through SetBeepSink). Needs a Qt application object.
void InstallToneBeep();

}  // namespace platform
