// A dialog's controls built once: when the dialog is made, or just before it is first
// shown. The program's start-up shows none of its dialogs, so it need not wait for them,
// and a dialog never shown costs nothing; one shown is built before anything of it is seen.
#pragma once

#include <QDialog>

namespace dialogs {

enum class Construction { AtOnce, AtFirstShow };

class TBuiltOnceForm : public QDialog {
public:
    using QDialog::QDialog;

    bool Built() const { return built_; }
    // The controls, built now if they are not yet.
    void EnsureBuilt();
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
