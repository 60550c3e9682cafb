// Modal showing. When a modal window goes, the window that was active when it came up is
// active again, as the original platform made it: a window manager may hand the focus
// back by itself, but without one the keyboard would go nowhere until the user clicked.
#pragma once

class QDialog;

namespace platform {

// Runs the dialog's modal loop and returns its result; then gives the keyboard back to the
// window that had it before, unless that window has gone, is hidden or minimised, or
// another modal window now stands in front of it.
int ExecModal(QDialog* dialog);

}  // namespace platform
