// The sound preferences dialog: speaker or sound card, and continuous ringing.
#pragma once

#include "dialogs/dlgmodal.h"
#include "platform/gui/bitbtn.h"
#include "timing/uchrono1.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>

class TpreferencesDlg : public dialogs::TModalDialog {
    Q_OBJECT
public:
    explicit TpreferencesDlg(Tchrono1* chrono, QWidget* parent = nullptr,
                             platform::Construction when = platform::Construction::AtOnce);

    // Null until the controls are built (see dlgbuild.h).
    QFrame* Bevel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* SonHpRB = nullptr;
    QRadioButton* SonSbRB = nullptr;
    QCheckBox* SonContinuCb = nullptr;
    platform::TBitBtn* OKBtn = nullptr;
    platform::TBitBtn* CancelBtn = nullptr;

protected:
    void BuildControls() override;
    void FormActivate() override;
    void OKBtnClick() override;
    void CancelBtnClick() override;

private:
    QPointer<Tchrono1> chrono_;
};
