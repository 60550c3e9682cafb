// What a program's start-up makes ready once its window is on the screen: the work runs as
// soon as the window's first paint has reached the display server (or, should it never
// paint, a second after it was made), so that the first picture waits for none of it.
#pragma once

#include <functional>

class QWidget;

namespace platform {

// Runs `work` once, after `window`'s first paint; nothing if the window goes first.
void AfterFirstPaint(QWidget* window, std::function<void()> work);

}  // namespace platform
