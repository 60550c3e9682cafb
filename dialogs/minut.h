// The countdown dialog: whether a countdown that runs out starts again by itself.
#pragma once

#include "dialogs/dlgbuild.h"
#include "platform/gui/bitbtn.h"
#include "timing/uchrono1.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QPointer>

class TMinuterieDlg : public dialogs::TBuiltOnceForm {
    Q_OBJECT
public:
    explicit TMinuterieDlg(Tchrono1* chrono, QWidget* parent = nullptr,
                           dialogs::Construction when = dialogs::Construction::AtOnce);

    // Shows the dialog modally; FormActivate runs once, after it is shown.
    int ShowModal();

    // Runs once each time the dialog is shown (not when it merely regains the focus).
    virtual void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    // Null until the controls are built (see dlgbuild.h).
    QFrame* Bevel1 = nullptr;
    QCheckBox* RepMinutCB = nullptr;
    platform::TBitBtn* OKBtn = nullptr;
    platform::TBitBtn* CancelBtn = nullptr;
    platform::TBitBtn* HelpBtn = nullptr;

protected:
    void BuildControls() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<Tchrono1> chrono_;
};
