// The about box: the product's name, version, artwork and ownership notice.
#pragma once

#include "platform/gui/bitbtn.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    int ShowModal();

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    platform::TBitBtn* OKButton;

protected:
    void showEvent(QShowEvent* event) override;
    // The box has no Cancel button, so Esc does not close it; OK (Enter) does.
    void keyPressEvent(QKeyEvent* event) override;
};
