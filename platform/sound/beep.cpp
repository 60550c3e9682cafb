#include "platform/sound/beep.h"

#include <utility>

namespace platform {
namespace {
BeepSink* g_sink = nullptr;
std::function<void()> g_bell;
}  // namespace

void MessageBeep(unsigned /*type*/)
{
    if (g_sink)
        g_sink->Beep();
    else
        RingBell();
}

void ClearBeeps()
{
    if (g_sink)
        g_sink->ClearBeeps();
}

void SetBeepSink(BeepSink* sink) { g_sink = sink; }
BeepSink* CurrentBeepSink() { return g_sink; }

void SetBellHook(std::function<void()> bell) { g_bell = std::move(bell); }

void RingBell()
{
    if (g_bell)
        g_bell();
}

}  // namespace platform
