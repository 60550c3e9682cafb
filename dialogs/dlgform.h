// What the option dialogs and the about box have in common: a fixed dialog border, a fixed
// client area, the window centred on the screen, the standard buttons, the frames.
//
// Errors in the dialogs: an entry that does not convert is caught where it is read and
// answered with the warning box and the reset entry, as the user expects; every other
// handler runs through platform::Guarded, so an exception ends in the application's error
// box and never leaves a Qt event handler. The dialogs throw nothing of their own, and a
// step run Silently leaves only a trace.
#pragma once

#include "platform/gui/bitbtn.h"

#include <QColor>
#include <QString>
#include <functional>

class QDialog;
class QFrame;
class QLabel;
class QRadioButton;
class QShowEvent;
class QKeyEvent;
class QWidget;

namespace dialogs {

// A dialog border: title and close button, no resizing, no minimise or maximise; the
// client area exactly `width` x `height`.
void SetUpDialogForm(QDialog* form, const QString& caption, int width, int height);

// "MS Sans Serif", 11 pixels, bold, black: the font of the three option dialogs.
void SetOptionDialogFont(QWidget* form);

// A standard button at a client position.
platform::TBitBtn* MakeBitBtn(platform::TBitBtnKind kind, QWidget* parent, int left, int top,
                              int width, int height);

// A bevel drawn as a frame around a part of the form; it never takes the focus.
QFrame* MakeBevel(QWidget* parent, int left, int top, int width, int height);

// Puts the window's frame in the middle of its screen's available area, and inside it.
void CenterOnScreen(QWidget* window);

// Checks or unchecks a radio button. An auto-exclusive button refuses to be unchecked
// while it is the checked one of its group, so the rule is lifted for that moment.
void SetRadioChecked(QRadioButton* button, bool checked);

// A label that grows to show its whole text, as a label that sizes itself does: wider for
// a single line, taller for a wrapped one. It never shrinks below its given size.
void FitLabel(QLabel* label);

// The showing of a dialog: centred (on the screen; on Wayland, by the compositor over its
// parent), its activation step run silently (an error in it is
// dropped), and `active` given the focus. Called from showEvent; a spontaneous show (the
// window system restoring the window) is not a new showing.
void OnDialogShown(QWidget* form, QShowEvent* event, const std::function<void()>& activate,
                   QWidget* active);

// Esc without modifiers presses `cancel`; returns true when it did.
bool EscapePresses(QKeyEvent* event, platform::TBitBtn* cancel);

// A click on a button with a modal result: runs `handler`, then ends the dialog with the
// button's modal result (which hides it).
void ConnectModalButton(QDialog* form, platform::TBitBtn* button,
                        const std::function<void()>& handler);

}  // namespace dialogs
