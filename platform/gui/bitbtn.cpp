#include "platform/gui/bitbtn.h"

#include <QStyle>

namespace platform {

TBitBtn::TBitBtn(TBitBtnKind kind, QWidget* parent) : QPushButton(parent), kind_(kind)
{
    QStyle::StandardPixmap glyph = QStyle::SP_CustomBase;
    switch (kind) {
    case TBitBtnKind::bkOK:
        setText(QStringLiteral("OK"));
        glyph = QStyle::SP_DialogOkButton;
        setDefault(true);
        break;
    case TBitBtnKind::bkCancel:
        setText(QStringLiteral("Annuler"));
        glyph = QStyle::SP_DialogCancelButton;
        break;
    case TBitBtnKind::bkHelp:
        setText(QStringLiteral("&Aide"));
        glyph = QStyle::SP_DialogHelpButton;
        break;
    case TBitBtnKind::bkCustom:
        break;
    }
    if (glyph != QStyle::SP_CustomBase)
        setIcon(style()->standardIcon(glyph));
    // The focused button takes Enter, whatever its kind; OK is the default again once the
    // focus has left the buttons.
    setAutoDefault(true);
}

int TBitBtn::ModalResult() const
{
    switch (kind_) {
    case TBitBtnKind::bkOK:
        return mrOk;
    case TBitBtnKind::bkCancel:
        return mrCancel;
    default:
        return mrNone;
    }
}

}  // namespace platform
