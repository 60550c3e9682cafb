// The about box: the product's name, version, artwork and ownership notice.
#pragma once

#include "dialogs/dlgmodal.h"
#include "platform/gui/bitbtn.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>

class TAboutBox : public dialogs::TModalDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr,
                       platform::Construction when = platform::Construction::AtOnce);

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
};
