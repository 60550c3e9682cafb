/*
 * Builds a dialog's controls at most once, setting the flag before BuildControls so a nested show
 * cannot repeat it.
 */
#include "dialogs/dlgbuild.h"

namespace dialogs {

void TBuiltOnceForm::setVisible(bool visible)
{
    if (visible && !built_)
        Construct(Construction::AtOnce);
    QDialog::setVisible(visible);
}

void TBuiltOnceForm::Construct(Construction when)
{
    if (when != Construction::AtOnce || built_)
        return;
    built_ = true;
    BuildControls();
}

}  // namespace dialogs
