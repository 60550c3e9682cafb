// The countdown dialog: whether a countdown that runs out starts again by itself.
#pragma once

#include "platform/gui/bitbtn.h"
#include "timing/uchrono1.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QPointer>

class TMinuterieDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMinuterieDlg(Tchrono1* chrono, QWidget* parent = nullptr);

    // Shows the dialog modally; FormActivate runs once, after it is shown.
    int ShowModal();

    // Runs once each time the dialog is shown (not when it merely regains the focus).
    virtual void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    QFrame* Bevel1;
    QCheckBox* RepMinutCB;
    platform::TBitBtn* OKBtn;
    platform::TBitBtn* CancelBtn;
    platform::TBitBtn* HelpBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<Tchrono1> chrono_;
};
