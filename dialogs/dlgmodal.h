// What every dialog of the program does the same way: shown modally, centred and activated
// at each showing with the focus on OK, its standard buttons wired, Esc pressing Cancel (OK
// where there is no Cancel, as in the about box), F1 pressing Aide where there is one.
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

protected:
    // Runs once each time the dialog is shown (not when it merely regains the focus); an
    // error in it is dropped.
    virtual void FormActivate() {}
    // The buttons' handlers. OK and Cancel end the dialog with their modal result after
    // theirs, even when it fails.
    virtual void OKBtnClick() {}
    virtual void CancelBtnClick() {}
    virtual void HelpBtnClick() {}

    // Called by BuildControls once the buttons are made. Without a Cancel button, Esc presses
    // OK: a box with nothing to cancel closes as the user expects.
    void WireButtons(platform::TBitBtn* ok, platform::TBitBtn* cancel = nullptr,
                     platform::TBitBtn* help = nullptr);
    // F1 in a dialog without an Aide button: this topic of the help (0: nothing).
    void SetHelpTopic(int topic) { helpTopic_ = topic; }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::TBitBtn* ok_ = nullptr;
    platform::TBitBtn* cancel_ = nullptr;
    platform::TBitBtn* help_ = nullptr;
    int helpTopic_ = 0;
};

}  // namespace dialogs
