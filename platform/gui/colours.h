// A control's own colours, as a form gives them: for its enabled look. Qt's setColor
// without a group sets the disabled look too, and a disabled control would then look
// enabled. Here the disabled look keeps the backgrounds and shows each text colour faded
// halfway to its own background, which reads as greyed on any background.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace platform {

// Sets `role` in the active and inactive groups (and the disabled one for a background),
// then the disabled text of the pair the role belongs to: WindowText on Window, Text on
// Base, ButtonText on Button.
void SetColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour);

// The three text roles to `text` and, when it is valid, the three backgrounds (Window,
// Base, Button) to `background`. Without a background: a control's font colour.
void SetColours(QWidget* widget, const QColor& text, const QColor& background = QColor());

// SetColours, and the widget fills its background itself: a label or a plain widget
// otherwise shows its parent's colour through.
void SetFilledColours(QWidget* widget, const QColor& text, const QColor& background);

// The disabled text colour for `text` on `background`.
QColor GreyedText(const QColor& text, const QColor& background);

}  // namespace platform
