#include "dialogs/reveil.h"

#include "dialogs/dlgform.h"
#include "platform/gui/application.h"
#include "platform/gui/colours.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/time/regional.h"
#include "platform/time/timevalue.h"

#include <QPalette>

using platform::TBitBtnKind;

namespace {

const QString kBlankEntry = QStringLiteral("  h   '   \"");
const QString kMidnightEntry = QStringLiteral("00h 00' 00\"");

// The time of day an entry stands for: its three pairs of digits, anything but 1..9
// read as 0. Throws when the hours exceed 23 or the minutes or seconds 59.
platform::TDateTime EntryTime(const QString& editText)
{
    QString s = editText.left(255);
    for (QChar& c : s)
        if (c < u'1' || c > u'9')
            c = u'0';
    const QChar sep = platform::Regional().TimeSeparator;
    return platform::StrToTime(s.mid(0, 2) + sep + s.mid(4, 2) + sep + s.mid(8, 2));
}

}  // namespace

TReveilDlg::TReveilDlg(Tchrono1* chrono, QWidget* labelAl, QWidget* parent,
                       dialogs::Construction when)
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
    MaskEdit2->SetEditMask(QStringLiteral("99h 99' 99\";1;0"));
    MaskEdit2->setFont(platform::MakeFont(QStringLiteral("Arial Rounded MT Bold"), 48, true));
    MaskEdit2->NarrowFontToFit(kMidnightEntry);
    QPalette editPalette = MaskEdit2->palette();
    platform::SetColour(editPalette, QPalette::Base, QColor(0xC0, 0xC0, 0xC0));  // clActiveBorder
    platform::SetColour(editPalette, QPalette::Text, Qt::red);
    MaskEdit2->setPalette(editPalette);
    MaskEdit2->SetEditText(kBlankEntry);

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

void TReveilDlg::ShowAlarmMark()
{
    if (chrono_ && labelAl_)
        labelAl_->setVisible(chrono_->ActiveAlarm);
}

void TReveilDlg::FormActivate()
{
    EnsureBuilt();
    AncienTexte = MaskEdit2->EditText().left(255);
    if (!chrono_)
        return;
    ReveilCB->setChecked(chrono_->ActiveAlarm);
    ShowAlarmMark();
}

void TReveilDlg::OKBtnClick()
{
    EnsureBuilt();
    platform::TDateTime alarm = 0;
    try {
        alarm = EntryTime(MaskEdit2->EditText());
    } catch (...) {
        platform::MessageDlg(QStringLiteral("le temps saisi doit être du type 23h 59' 59\""),
                             platform::TMsgDlgType::mtWarning, platform::mbOK, 0);
        MaskEdit2->SetEditText(kMidnightEntry);
        const QChar sep = platform::Regional().TimeSeparator;
        alarm = platform::StrToTime(QStringLiteral("00") + sep + QStringLiteral("00") + sep +
                                    QStringLiteral("00"));
    }
    if (!chrono_)
        return;
    chrono_->TAlarm = alarm;
    chrono_->ActiveAlarm = ReveilCB->isChecked();
    ShowAlarmMark();
}

void TReveilDlg::CancelBtnClick()
{
    EnsureBuilt();
    MaskEdit2->SetEditText(AncienTexte);
    if (!chrono_)
        return;
    ReveilCB->setChecked(chrono_->ActiveAlarm);
    ShowAlarmMark();
}

void TReveilDlg::HelpBtnClick()
{
    platform::Application().SetHelpFile(QStringLiteral("TocaliHp.hlp"));
    platform::Application().HelpContext(20);
}
