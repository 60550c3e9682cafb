// A control's own colours, as a form gives them: for its enabled look. Qt's setColor
// without a group sets the disabled look too, and a disabled control would then look
// enabled. Here the disabled look keeps the backgrounds and shows each text colour faded
// halfway to its own background, which reads as greyed on any background.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace platform {

// The form designer's colours by name.
inline const QColor clMaroon{0x80, 0x00, 0x00};
inline const QColor clTeal{0x00, 0x80, 0x80};
inline const QColor clSilver{0xC0, 0xC0, 0xC0};
inline const QColor clLime{0x00, 0xFF, 0x00};
inline const QColor clYellow{0xFF, 0xFF, 0x00};
// System colours as the standard scheme gives them, fixed so that a form looks as designed
// whatever the desktop's theme.
inline const QColor clActiveBorder = clSilver;
inline const QColor clBtnFace = clSilver;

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
