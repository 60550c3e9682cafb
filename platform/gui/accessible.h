// What assistive technologies (a screen reader, through the desktop's accessibility bus) are
// shown of the platform's controls where Qt would show them otherwise:
// - a speed button is a button, or a radio button in a group, named by its caption or its
//   hint, with the key that acts as it (AccessibleKey), which Qt cannot know: the window's
//   keys are no shortcut of the button's;
// - a string grid is a table of its filled rows only (the rows below the fixed row, down to
//   the last that holds a text), with the fixed row's texts as the column headings; Qt would
//   show every designed row, empty or not, and the fixed row twice;
// - an alert (AccessibleAlert) is an object that appears with a text to be said at once.
// Their interfaces are made through one factory, installed by the first control made.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace platform {

// Installs the factory; the controls call it, once is enough.
void InstallAccessibleControls();

// Something to be said at once, as a notice says it: an object of the window, with the
// notification role, shown with its text while raised. Raising it again, with the same text
// or another, tells again.
class AccessibleAlert : public QObject {
    Q_OBJECT
public:
    explicit AccessibleAlert(QWidget* window);
    ~AccessibleAlert() override;

    void Raise(const QString& text);
    void Withdraw();
    bool Raised() const { return raised_; }
    const QString& Text() const { return text_; }
    QWidget* Window() const;

private:
    QString text_;
    bool raised_ = false;
};

}  // namespace platform
