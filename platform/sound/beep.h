// MessageBeep: one short default beep, queued, never blocking the caller.
// The beeps go to one sink, chosen in one place: the program installs the audio tone
// (platform/audio), tests install a sink that models the queue. With no sink, the windowing
// system's bell hook is rung, if one was set.
#pragma once

#include "platform/seam.h"

#include <functional>

namespace platform {

// The longest queue of beeps a sink may hold: a ring restarted on every tick must not
// pile up minutes of beeps.
inline constexpr int kMaxQueuedBeeps = 32;

// One beep as the queue plays it: its tone and the pause after it, which keeps beeps in a
// row distinct. A continuous ring asks for three beeps every 200 ms; they must fit in that
// time with room to spare, or the queue falls further behind the ring at every period.
inline constexpr int kBeepToneMs = 40;
inline constexpr int kBeepPauseMs = 20;
inline constexpr int kBeepMs = kBeepToneMs + kBeepPauseMs;

// What a beep is for. Silencing stops a ring (the beeps of an alarm or a countdown that
// rings), not the beep by which a command answers the key or click that ran it.
enum class BeepKind { Command, Ring };

// Which of the beeps not yet begun a clear drops. The beep being heard always ends: cutting
// a tone short would click.
enum class BeepsToClear { Ring, All };

class BeepSink {
public:
    virtual ~BeepSink() = default;
    virtual void Beep(BeepKind kind) = 0;  // queue one beep (dropped when the queue is full)
    virtual void ClearBeeps(BeepsToClear which) = 0;
};

// One default beep (type 0; every type gives the default beep).
void MessageBeep(unsigned type, BeepKind kind = BeepKind::Command);

// Drops the ring's beeps still queued in the sink in force; the commands' beeps stay.
void ClearRingBeeps();
// Empties the queue of the sink in force.
void ClearBeeps();

// Installs the sink (not owned); nullptr falls back to the bell hook.
void SetBeepSink(BeepSink* sink);
BeepSink* CurrentBeepSink();
using ScopedBeepSink = ScopedSeam<&CurrentBeepSink, &SetBeepSink>;

// The windowing system's bell, used when no sink is installed or the sink has no output.
void SetBellHook(std::function<void()> bell);
std::function<void()> CurrentBellHook();
using ScopedBellHook = ScopedSeam<&CurrentBellHook, &SetBellHook>;
void RingBell();

}  // namespace platform
