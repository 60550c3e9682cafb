/*
 * Edits one flag of the chronometer, RepetMinut, through a check box. Each showing reads the flag
 * into the box, OK writes it back, and Cancel reads it again to drop an unsaved click. The
 * QPointer to the chronometer turns null when that object is destroyed, and the handlers then
 * leave the box as it is.
 */
#include "dialogs/minut.h"

#include "dialogs/aide.h"
#include "dialogs/dlgform.h"
#include "platform/gui/application.h"

using platform::TBitBtnKind;

TMinuterieDlg::TMinuterieDlg(Tchrono1* chrono, QWidget* parent, platform::Construction when)
    : TModalDialog(parent), chrono_(chrono)
{
    setObjectName(QStringLiteral("MinuterieDlg"));
    dialogs::SetUpDialogForm(this, QStringLiteral("Minuterie"), 317, 154);
    dialogs::SetOptionDialogFont(this);
    // Called from this constructor because a virtual call made in a base constructor could not
    // reach this class's BuildControls.
    Construct(when);
}

void TMinuterieDlg::BuildControls()
{
    Bevel1 = dialogs::MakeBevel(this, 8, 8, 300, 101);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    RepMinutCB = new QCheckBox(QStringLiteral("Minuterie à répétition"), this);
    RepMinutCB->setObjectName(QStringLiteral("RepMinutCB"));
    RepMinutCB->setGeometry(24, 16, 233, 29);
    OKBtn = dialogs::MakeBitBtn(TBitBtnKind::bkOK, this, 60, 120, 77, 27);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = dialogs::MakeBitBtn(TBitBtnKind::bkCancel, this, 144, 120, 77, 27);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = dialogs::MakeBitBtn(TBitBtnKind::bkHelp, this, 228, 120, 77, 27);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));

    // Qt's default tab order is that of creation, which would put the check box first; these calls
    // place it after the buttons.
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, HelpBtn);
    setTabOrder(HelpBtn, RepMinutCB);

    WireButtons(OKBtn, CancelBtn, HelpBtn);
}

void TMinuterieDlg::FormActivate()
{
    if (chrono_)
        RepMinutCB->setChecked(chrono_->RepetMinut);
}

void TMinuterieDlg::OKBtnClick()
{
    if (chrono_)
        chrono_->RepetMinut = RepMinutCB->isChecked();
}

void TMinuterieDlg::CancelBtnClick()
{
    if (chrono_)
        RepMinutCB->setChecked(chrono_->RepetMinut);
}

void TMinuterieDlg::HelpBtnClick()
{
    platform::Application().SetHelpFile(QStringLiteral("TocaliHp.hlp"));
    platform::Application().HelpContext(kAideMinuterie);
}
