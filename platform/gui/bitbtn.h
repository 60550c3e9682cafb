// A bitmap button of a standard kind: "OK", "Annuler" or "&Aide" with its glyph and its
// modal result. The OK kind is the default button: it takes Enter unless another button
// has the focus, which then takes it itself. Esc is the dialog's business.
#pragma once

#include "platform/gui/msgdlg.h"

#include <QPushButton>

namespace platform {

enum class TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp };

class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(TBitBtnKind kind, QWidget* parent = nullptr);

    TBitBtnKind Kind() const { return kind_; }
    // mrOk for bkOK, mrCancel for bkCancel, mrNone otherwise.
    int ModalResult() const;

private:
    TBitBtnKind kind_;
};

}  // namespace platform
