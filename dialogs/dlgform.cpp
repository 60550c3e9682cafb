/*
 * Helpers shared by the dialogs, with no state of their own. Some give a form or a control its
 * look and size; the others carry a dialog through its showing, the Esc key and its closing
 * buttons. Esc is turned into a click on the cancel button, so key and mouse run the same handler
 * and end with the same modal result.
 */
#include "dialogs/dlgform.h"

#include "platform/gui/application.h"
#include "platform/gui/colours.h"
#include "platform/gui/fonts.h"
#include "platform/gui/placement.h"

#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QShowEvent>
#include <algorithm>

namespace dialogs {

void SetUpDialogForm(QDialog* form, const QString& caption, int width, int height)
{
    // CustomizeWindowHint turns off the default title bar hints, so only those listed here are
    // requested.
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
    form->setWindowTitle(caption);
    form->setSizeGripEnabled(false);
    form->setFixedSize(width, height);
}

void SetOptionDialogFont(QWidget* form)
{
    form->setFont(platform::MakeFont(QStringLiteral("MS Sans Serif"), 11, true));
    platform::SetColours(form, Qt::black);
}

platform::TBitBtn* MakeBitBtn(platform::TBitBtnKind kind, QWidget* parent, int left, int top,
                              int width, int height)
{
    auto* button = new platform::TBitBtn(kind, parent);
    button->setGeometry(left, top, width, height);
    return button;
}

QFrame* MakeBevel(QWidget* parent, int left, int top, int width, int height)
{
    auto* bevel = new QFrame(parent);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setLineWidth(1);
    bevel->setFocusPolicy(Qt::NoFocus);
    bevel->setGeometry(left, top, width, height);
    return bevel;
}

void CenterOnScreen(QWidget* window) { platform::CentreOnScreen(window); }

void SetRadioChecked(QRadioButton* button, bool checked)
{
    // Only unchecking a checked button needs the detour below; a plain setChecked does for the
    // rest.
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    // The previous setting is restored afterwards, so a button that was not auto-exclusive stays
    // that way.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

void FitLabel(QLabel* label)
{
    int width = label->width();
    int height = label->height();
    // A wrapped label keeps its width: at 205 x 16, a text needing 32 pixels of height gives 205 x
    // 32.
    if (label->wordWrap()) {
        height = std::max(height, label->heightForWidth(width));
    } else {
        const QSize hint = label->sizeHint();
        width = std::max(width, hint.width());
        height = std::max(height, hint.height());
    }
    label->resize(width, height);
}

void OnDialogShown(QWidget* form, QShowEvent* event, const std::function<void()>& activate,
                   QWidget* active)
{
    if (event->spontaneous())
        return;
    // A Wayland client cannot place itself on the screen: the compositor centres the dialog
    // over its parent.
    if (platform::CompositorPlacesWindows())
        platform::CentreOnParent(form);
    else
        CenterOnScreen(form);
    // An error in the activation step is dropped, so the focus is still set afterwards.
    platform::Silently(activate);
    if (active)
        active->setFocus(Qt::ActiveWindowFocusReason);
}

bool EscapePresses(QKeyEvent* event, platform::TBitBtn* cancel)
{
    // Esc with Shift, Ctrl or Alt is left to the caller; the keypad flag alone does not count as a
    // modifier.
    if (event->key() != Qt::Key_Escape ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    event->accept();
    cancel->click();
    return true;
}

void ConnectModalButton(QDialog* form, platform::TBitBtn* button,
                        const std::function<void()>& handler)
{
    // The handler is captured by value, so it outlives the caller's argument, and with form as
    // context the connection ends when the form is destroyed.
    QObject::connect(button, &QPushButton::clicked, form, [form, button, handler] {
        // The modal result stands even when the handler fails, as a button's does.
        if (handler)
            platform::Guarded(handler);
        form->done(button->ModalResult());
    });
}

}  // namespace dialogs
