/*
 * Hands beeps and clears to the one installed sink; without a sink, a beep rings the bell hook and
 * a clear does nothing.
 */
#include "platform/sound/beep.h"

#include <utility>

namespace platform {
namespace {
BeepSink* g_sink = nullptr;
std::function<void()> g_bell;
}  // namespace

void MessageBeep(unsigned /*type*/, BeepKind kind)
{
    if (g_sink)
        g_sink->Beep(kind);
    else
        RingBell();
}

void ClearRingBeeps()
{
    if (g_sink)
        g_sink->ClearBeeps(BeepsToClear::Ring);
}

void ClearBeeps()
{
    if (g_sink)
        g_sink->ClearBeeps(BeepsToClear::All);
}

void SetBeepSink(BeepSink* sink) { g_sink = sink; }
BeepSink* CurrentBeepSink() { return g_sink; }

void SetBellHook(std::function<void()> bell) { g_bell = std::move(bell); }
// Returned by value, so a guard's saved hook outlives its replacement.
std::function<void()> CurrentBellHook() { return g_bell; }

void RingBell()
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (g_bell)
        g_bell();
}

}  // namespace platform
