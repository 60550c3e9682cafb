/*
 * Edits the alarm time and its on/off switch. The switch is loaded from the chronometer at each
 * showing, but the time is not: the edit keeps its own text, and a copy taken on showing lets
 * Cancel put it back. OK stores both values, and each path that has a chronometer ends by matching
 * the alarm mark to ActiveAlarm.
 */
#include "dialogs/reveil.h"

#include "dialogs/aide.h"
#include "dialogs/dlgform.h"
#include "platform/gui/application.h"
#include "platform/gui/colours.h"
#include "platform/gui/fonts.h"
#include "platform/gui/timeentry.h"
#include "platform/time/timevalue.h"

#include <QPalette>

using platform::TBitBtnKind;

TReveilDlg::TReveilDlg(Tchrono1* chrono, QWidget* labelAl, QWidget* parent,
                       platform::Construction when)
    : TModalDialog(parent), chrono_(chrono), labelAl_(labelAl)
{
    setObjectName(QStringLiteral("ReveilDlg"));
    dialogs::SetUpDialogForm(this, QStringLiteral("Reveil"), 319, 214);
    dialogs::SetOptionDialogFont(this);
    Construct(when);
}

void TReveilDlg::BuildControls()
{
    Bevel1 = dialogs::MakeBevel(this, 8, 8, 300, 161);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));

    MaskEdit2 = new platform::TMaskEdit(this);
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    MaskEdit2->setGeometry(16, 24, 277, 63);
    MaskEdit2->setMaxLength(11);
    MaskEdit2->SetEditMask(platform::kTimeEntryMask);
    MaskEdit2->setFont(platform::MakeFont(QStringLiteral("Arial Rounded MT Bold"), 48, true));
    // Comes after the geometry and the font, since a fit depends on both.
    MaskEdit2->NarrowFontToFit(platform::kTimeEntryZero);
    // Starts from a copy of the edit's palette, so that roles other than Base and Text keep their
    // colours.
    QPalette editPalette = MaskEdit2->palette();
    platform::SetColour(editPalette, QPalette::Base, platform::clActiveBorder);
    platform::SetColour(editPalette, QPalette::Text, Qt::red);
    MaskEdit2->setPalette(editPalette);
    MaskEdit2->SetEditText(platform::kTimeEntryBlank);

    ReveilCB = new QCheckBox(QStringLiteral("  Actif"), this);
    ReveilCB->setObjectName(QStringLiteral("ReveilCB"));
    ReveilCB->setGeometry(60, 108, 81, 37);
    ReveilCB->setFont(platform::MakeFont(QStringLiteral("Arial"), 19, true));

    OKBtn = dialogs::MakeBitBtn(TBitBtnKind::bkOK, this, 64, 180, 77, 27);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = dialogs::MakeBitBtn(TBitBtnKind::bkCancel, this, 148, 180, 77, 27);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = dialogs::MakeBitBtn(TBitBtnKind::bkHelp, this, 232, 180, 77, 27);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, HelpBtn);
    setTabOrder(HelpBtn, MaskEdit2);
    setTabOrder(MaskEdit2, ReveilCB);

    WireButtons(OKBtn, CancelBtn, HelpBtn);
}

// Both pointers are tested because the chronometer and the mark are separate objects, and either
// may be destroyed before the dialog. The mark follows the stored flag, not the check box, so a
// click on the box changes nothing outside until OK.
void TReveilDlg::ShowAlarmMark()
{
    if (chrono_ && labelAl_)
        labelAl_->setVisible(chrono_->ActiveAlarm);
}

void TReveilDlg::FormActivate()
{
    // Taken before the chronometer test, so Cancel has a text to restore even without a
    // chronometer.
    AncienTexte = MaskEdit2->EditText().left(255);
    if (!chrono_)
        return;
    ReveilCB->setChecked(chrono_->ActiveAlarm);
    ShowAlarmMark();
}

void TReveilDlg::OKBtnClick()
{
    // Read before anything is stored: if reading throws, the alarm time, the switch and the mark
    // all stay as they were.
    const platform::TDateTime alarm = platform::ReadTimeEntry(*MaskEdit2);
    if (!chrono_)
        return;
    chrono_->TAlarm = alarm;
    chrono_->ActiveAlarm = ReveilCB->isChecked();
    ShowAlarmMark();
}

void TReveilDlg::CancelBtnClick()
{
    // Only the dialog's controls need undoing, as nothing typed reaches the chronometer before OK.
    MaskEdit2->SetEditText(AncienTexte);
    if (!chrono_)
        return;
    ReveilCB->setChecked(chrono_->ActiveAlarm);
    ShowAlarmMark();
}

void TReveilDlg::HelpBtnClick()
{
    platform::Application().SetHelpFile(QStringLiteral("TocaliHp.hlp"));
    platform::Application().HelpContext(kAideReveil);
}
