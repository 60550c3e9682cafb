// What every dialog of the program does the same way: shown modally, centred and activated
// at each showing with the focus on OK, its standard buttons wired, Esc pressing Cancel.
#pragma once

#include "dialogs/dlgbuild.h"
#include "platform/gui/bitbtn.h"

class QKeyEvent;
class QShowEvent;

namespace dialogs {

class TModalDialog : public TBuiltOnceForm {
public:
    using TBuiltOnceForm::TBuiltOnceForm;

    // Shows the dialog modally; FormActivate runs once, after it is shown.
    int ShowModal();

    // Runs once each time the dialog is shown (not when it merely regains the focus); an
    // error in it is dropped.
    virtual void FormActivate() {}
    // The buttons' handlers. OK and Cancel end the dialog with their modal result after
    // theirs, even when it fails.
    virtual void OKBtnClick() {}
    virtual void CancelBtnClick() {}
    virtual void HelpBtnClick() {}

protected:
    // Called by BuildControls once the buttons are made. Without a Cancel button, Esc does
    // nothing; OK (Enter) still closes.
    void WireButtons(platform::TBitBtn* ok, platform::TBitBtn* cancel = nullptr,
                     platform::TBitBtn* help = nullptr);

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::TBitBtn* ok_ = nullptr;
    platform::TBitBtn* cancel_ = nullptr;
};

}  // namespace dialogs
