// MessageBeep: one short default beep, queued, never blocking the caller.
// The beeps go to one sink, chosen in one place: the program installs the audio tone
// (platform/audio), tests install a counting sink. With no sink, the windowing system's
// bell hook is rung, if one was set.
#pragma once

#include <functional>

namespace platform {

// The longest queue of beeps a sink may hold: a ring restarted on every tick must not
// pile up minutes of beeps.
inline constexpr int kMaxQueuedBeeps = 32;

class BeepSink {
public:
    virtual ~BeepSink() = default;
    virtual void Beep() = 0;        // queue one beep (dropped when the queue is full)
    virtual void ClearBeeps() = 0;  // drop every beep not yet heard
};

// One default beep (type 0; every type gives the default beep).
void MessageBeep(unsigned type);

// Empties the queue of the sink in force.
void ClearBeeps();

// Installs the sink (not owned); nullptr falls back to the bell hook.
void SetBeepSink(BeepSink* sink);
BeepSink* CurrentBeepSink();

// The windowing system's bell, used when no sink is installed or the sink has no output.
void SetBellHook(std::function<void()> bell);
void RingBell();

}  // namespace platform
