// The alarm dialog: the alarm time of day, typed in a masked edit, and the alarm switch.
// It shows or hides the main window's alarm mark as the switch goes.
#pragma once

#include "dialogs/dlgmodal.h"
#include "platform/gui/bitbtn.h"
#include "platform/gui/maskedit.h"
#include "timing/uchrono1.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QPointer>

class TReveilDlg : public dialogs::TModalDialog {
    Q_OBJECT
public:
    TReveilDlg(Tchrono1* chrono, QWidget* labelAl, QWidget* parent = nullptr,
               platform::Construction when = platform::Construction::AtOnce);

    // Null until the controls are built (see dlgbuild.h).
    QFrame* Bevel1 = nullptr;
    platform::TMaskEdit* MaskEdit2 = nullptr;
    QCheckBox* ReveilCB = nullptr;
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
    // LabelAl.Visible := ActiveAlarm.
    void ShowAlarmMark();

    QPointer<Tchrono1> chrono_;
    QPointer<QWidget> labelAl_;
    QString AncienTexte;
};
