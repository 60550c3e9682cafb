/*
 * Runs BuildControls at most once, from the constructor or the first show.
 */
#include "dialogs/dlgbuild.h"

namespace dialogs {

void TBuiltOnceForm::EnsureBuilt()
{
    if (built_)
        return;
    // Set first, so a nested call during BuildControls returns at once.
    built_ = true;
    BuildControls();
}

void TBuiltOnceForm::setVisible(bool visible)
{
    if (visible)
        EnsureBuilt();
    QDialog::setVisible(visible);
}

void TBuiltOnceForm::Construct(Construction when)
{
    if (when == Construction::AtOnce)
        EnsureBuilt();
}

}  // namespace dialogs
