/*
 * Edits three sound flags of the chronometer: SonHP and SonSB through a pair of radio buttons,
 * SonContinu through a check box. Each showing loads the controls from the flags, OK stores all
 * three, and Cancel loads them again so that abandoned choices don't linger in the dialog. Without
 * a chronometer the handlers do nothing.
 */
#include "dialogs/prefer.h"

#include "dialogs/aide.h"
#include "dialogs/dlgform.h"

using platform::TBitBtnKind;

TpreferencesDlg::TpreferencesDlg(Tchrono1* chrono, QWidget* parent, platform::Construction when)
    : TModalDialog(parent), chrono_(chrono)
{
    setObjectName(QStringLiteral("preferencesDlg"));
    dialogs::SetUpDialogForm(this, QStringLiteral("Préférences"), 317, 216);
    dialogs::SetOptionDialogFont(this);
    Construct(when);
}

void TpreferencesDlg::BuildControls()
{
    Bevel1 = dialogs::MakeBevel(this, 12, 8, 300, 133);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));

    GroupBox1 = new QGroupBox(QStringLiteral("Diriger la sonnerie vers"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(20, 28, 273, 61);
    // Radio buttons with the same parent exclude each other, so both belong to the group box.
    // Their coordinates count from its corner, not the dialog's.
    SonHpRB = new QRadioButton(QStringLiteral("le haut-parleur interne"), GroupBox1);
    SonHpRB->setObjectName(QStringLiteral("SonHpRB"));
    SonHpRB->setGeometry(24, 16, 169, 17);
    SonSbRB = new QRadioButton(QStringLiteral("la carte sonore"), GroupBox1);
    SonSbRB->setObjectName(QStringLiteral("SonSbRB"));
    SonSbRB->setGeometry(24, 36, 125, 17);

    SonContinuCb = new QCheckBox(QStringLiteral("Sonnerie en continu"), this);
    SonContinuCb->setObjectName(QStringLiteral("SonContinuCb"));
    SonContinuCb->setGeometry(24, 100, 269, 21);

    OKBtn = dialogs::MakeBitBtn(TBitBtnKind::bkOK, this, 64, 160, 77, 27);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = dialogs::MakeBitBtn(TBitBtnKind::bkCancel, this, 148, 160, 77, 27);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, SonContinuCb);
    setTabOrder(SonContinuCb, SonHpRB);
    setTabOrder(SonHpRB, SonSbRB);

    WireButtons(OKBtn, CancelBtn);
    // No Aide button here; F1 shows the page of the sound preferences all the same.
    SetHelpTopic(kAidePreferences);
}

void TpreferencesDlg::FormActivate()
{
    if (!chrono_)
        return;
    // Must come before SBDispo is read, or the card's button could be enabled or greyed from a
    // value not yet probed.
    chrono_->Sonde();  // a component made WhenNeeded probes now
    // Greying the button does not uncheck it: SonSB is still shown below, whatever SBDispo says.
    SonSbRB->setEnabled(chrono_->SBDispo);
    // In this order: with both flags set, the sound card is checked last and alone.
    dialogs::SetRadioChecked(SonHpRB, chrono_->SonHP);
    dialogs::SetRadioChecked(SonSbRB, chrono_->SonSB);
    SonContinuCb->setChecked(chrono_->SonContinu);
}

void TpreferencesDlg::OKBtnClick()
{
    if (!chrono_)
        return;
    // At most one radio button is checked, so OK never stores both flags as true. If both were set
    // on opening, only the card is checked, and OK leaves SonHP false and SonSB true.
    chrono_->SonHP = SonHpRB->isChecked();
    chrono_->SonSB = SonSbRB->isChecked();
    chrono_->SonContinu = SonContinuCb->isChecked();
}

void TpreferencesDlg::CancelBtnClick()
{
    if (!chrono_)
        return;
    // Same order as in FormActivate, for the same reason. The probe and the enabling were done at
    // this showing and need no repeat.
    dialogs::SetRadioChecked(SonHpRB, chrono_->SonHP);
    dialogs::SetRadioChecked(SonSbRB, chrono_->SonSB);
    SonContinuCb->setChecked(chrono_->SonContinu);
}
