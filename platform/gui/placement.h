// Where top-level windows open: at their designed place when it fits the screen, moved
// inside the screen's available area when it does not (a small screen, or a large scale
// factor), and a second copy of a program offset from the first so that both are seen.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace platform {

// True on Wayland, where the compositor alone places windows and where a maximised or
// full-screen window must take exactly the size the compositor gives it.
bool CompositorPlacesWindows();

// The top-left at which `frame` lies inside `area`: its own when it fits; otherwise moved in
// just far enough. A frame wider or taller than the area starts at the area's left or top,
// so that its title bar and its left edge are seen.
QPoint PlaceInside(const QRect& frame, const QRect& area);

// Moves a top-level window so that its frame lies inside the available area of its screen:
// now if it is on the screen, else as soon as it is (when its window manager's frame is
// known). A window larger than the area is first made smaller, down to its minimum size (a
// window whose height is held is made narrower in proportion, its height following). A
// window that fits is left where it is; a maximised or full-screen one is never moved, nor
// is any where the compositor places windows.
void KeepOnScreen(QWidget* window);

// The window's frame centred on its screen's available area, then kept on screen.
void CentreOnScreen(QWidget* window);

// Where the compositor places windows: makes sure it knows the window's parent (its parent
// widget's window, else the active window), over which desktops centre a child window.
void CentreOnParent(QWidget* window);

// How far the n-th copy of a program (0 for the first) opens from the designed place: one
// step right and down for each copy before it, as windows cascade.
inline constexpr int kCascadeStep = 30;
QPoint CascadeOffset(int instance);

}  // namespace platform
