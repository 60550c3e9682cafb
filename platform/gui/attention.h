// A window that asks for the user's attention: the urgency hint, which the task bar or the
// window manager shows (a blinking entry, a mark on the window), and bringing it to the
// front when the user asked for it elsewhere (a click on its desktop notice).
#pragma once

class QWidget;

namespace platform {

// Asks for attention until EndAttention or until the user activates the window; nothing
// while the window is active (the user is looking at it already).
void AskAttention(QWidget* window);
void EndAttention(QWidget* window);

// Shows the window if minimised, raises it and gives it the keyboard.
void BringToFront(QWidget* window);

}  // namespace platform
