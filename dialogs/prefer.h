// The sound preferences dialog: speaker or sound card, and continuous ringing.
#pragma once

#include "platform/gui/bitbtn.h"
#include "timing/uchrono1.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>

class TpreferencesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TpreferencesDlg(Tchrono1* chrono, QWidget* parent = nullptr);

    int ShowModal();

    // Runs once each time the dialog is shown (not when it merely regains the focus).
    virtual void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();

    QFrame* Bevel1;
    QGroupBox* GroupBox1;
    QRadioButton* SonHpRB;
    QRadioButton* SonSbRB;
    QCheckBox* SonContinuCb;
    platform::TBitBtn* OKBtn;
    platform::TBitBtn* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<Tchrono1> chrono_;
};
