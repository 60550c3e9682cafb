// A dialog's controls built once: when the dialog is made, or just before it is first
// shown (platform::Construction::WhenNeeded). The program's start-up shows none of its
// dialogs, so it need not wait for them, and a dialog never shown costs nothing; one shown
// is built before anything of it is seen. Its handlers are reached only through what is
// built (its showing, its buttons), never before.
#pragma once

#include "platform/construction.h"

#include <QDialog>

namespace dialogs {

using platform::Construction;

class TBuiltOnceForm : public QDialog {
public:
    using QDialog::QDialog;

    bool Built() const { return built_; }
    void setVisible(bool visible) override;

protected:
    // Makes the controls; runs once.
    virtual void BuildControls() = 0;
    // The last step of a dialog's constructor.
    void Construct(Construction when);

private:
    bool built_ = false;
};

}  // namespace dialogs
