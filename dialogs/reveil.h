// The alarm dialog: the alarm time of day, typed in a masked edit, and the alarm switch.
// It shows or hides the main window's alarm mark as the switch goes.
#pragma once

#include "platform/gui/bitbtn.h"
#include "platform/gui/maskedit.h"
#include "timing/uchrono1.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QPointer>

class TReveilDlg : public QDialog {
    Q_OBJECT
public:
    TReveilDlg(Tchrono1* chrono, QWidget* labelAl, QWidget* parent = nullptr);

    int ShowModal();

    // Runs once each time the dialog is shown (not when it merely regains the focus).
    virtual void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    QFrame* Bevel1;
    platform::TMaskEdit* MaskEdit2;
    QCheckBox* ReveilCB;
    platform::TBitBtn* OKBtn;
    platform::TBitBtn* CancelBtn;
    platform::TBitBtn* HelpBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // LabelAl.Visible := ActiveAlarm.
    void ShowAlarmMark();

    QPointer<Tchrono1> chrono_;
    QPointer<QWidget> labelAl_;
    QString AncienTexte;
};
