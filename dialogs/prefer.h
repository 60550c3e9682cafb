// The sound preferences dialog: speaker or sound card, and continuous ringing.
#pragma once

#include "dialogs/dlgbuild.h"
#include "platform/gui/bitbtn.h"
#include "timing/uchrono1.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>

class TpreferencesDlg : public dialogs::TBuiltOnceForm {
    Q_OBJECT
public:
    explicit TpreferencesDlg(Tchrono1* chrono, QWidget* parent = nullptr,
                             dialogs::Construction when = dialogs::Construction::AtOnce);

    int ShowModal();

    // Runs once each time the dialog is shown (not when it merely regains the focus).
    virtual void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();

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
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<Tchrono1> chrono_;
};
