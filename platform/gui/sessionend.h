// The end of the desktop session and a request to terminate (SIGTERM, SIGHUP, and SIGINT:
// Ctrl+C in a terminal must not lose the settings either): what the query and the end of a
// Windows session were. Where someone can answer, the program may ask and may keep the
// session going; where nobody can, it saves without asking, and on a terminate request the
// program then ends its message loop, so that it exits cleanly.
#pragma once

#include <functional>

#include "platform/seam.h"

namespace platform {

struct SessionEndHandlers {
    // Someone can answer: may ask. False keeps the session, and the program, going.
    std::function<bool()> query;
    // Nobody can answer: save what must be saved, without a question.
    std::function<void()> end;
};

// Installs the handlers, and on first use the session manager's and the signals' hooks.
void SetSessionEndHandlers(SessionEndHandlers handlers);
SessionEndHandlers CurrentSessionEndHandlers();
using ScopedSessionEndHandlers = ScopedSeam<&CurrentSessionEndHandlers, &SetSessionEndHandlers>;

// What the session manager's request to save comes to: `canAsk` when the user may be
// asked. Returns false when the session end must be cancelled.
bool SessionEnding(bool canAsk);

// What a terminate request comes to, once the signal has reached the message loop:
// the end handler, then every message loop ends.
void TerminateRequested();

}  // namespace platform
