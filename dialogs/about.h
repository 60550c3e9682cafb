// The about box: the product's name, version, artwork and ownership notice.
#pragma once

#include "dialogs/dlgbuild.h"
#include "platform/gui/bitbtn.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>

class TAboutBox : public dialogs::TBuiltOnceForm {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr,
                       dialogs::Construction when = dialogs::Construction::AtOnce);

    int ShowModal();

    // Null until the controls are built (see dlgbuild.h).
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    platform::TBitBtn* OKButton = nullptr;

protected:
    void BuildControls() override;
    void showEvent(QShowEvent* event) override;
    // The box has no Cancel button, so Esc does not close it; OK (Enter) does.
    void keyPressEvent(QKeyEvent* event) override;
};
