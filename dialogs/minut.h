// The countdown dialog: whether a countdown that runs out starts again by itself.
#pragma once

#include "dialogs/dlgmodal.h"
#include "platform/gui/bitbtn.h"
#include "timing/uchrono1.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QPointer>

class TMinuterieDlg : public dialogs::TModalDialog {
    Q_OBJECT
public:
    explicit TMinuterieDlg(Tchrono1* chrono, QWidget* parent = nullptr,
                           platform::Construction when = platform::Construction::AtOnce);

    // Null until the controls are built (see dlgbuild.h).
    QFrame* Bevel1 = nullptr;
    QCheckBox* RepMinutCB = nullptr;
    platform::TBitBtn* OKBtn = nullptr;
    platform::TBitBtn* CancelBtn = nullptr;
    platform::TBitBtn* HelpBtn = nullptr;

protected:
    void BuildControls() override;
    void FormActivate() override;
    void OKBtnClick() override;
    void CancelBtnClick() override;
    void HelpBtnClick() override;

private:
    QPointer<Tchrono1> chrono_;
};
