// Where Qt draws a window's title bar itself (on Wayland), the title bar is painted with the
// window's next frame only: a window whose title changes while nothing else in it does would
// keep showing its old title.
#pragma once

class QWidget;

namespace platform {

// Asks for the frame that shows the window's new title, where the title bar needs one.
void ShowNewTitle(QWidget* window);

}  // namespace platform
