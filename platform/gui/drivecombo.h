// A drive box: the drives of the platform's drive table, the current drive selected at
// creation (none when no drive holds the current directory). Choosing a drive, by the
// user or by SetDrive, raises OnChange once when the selection moves; it does not change
// the current drive of the process. A drive whose directory is too long for the box shows
// it shortened in the middle, and whole in its list, which is as wide as its longest line,
// and in its tool tip.
#pragma once

#include <QChar>
#include <QComboBox>

namespace platform {

enum class TTextCase { tcLowerCase, tcUpperCase };

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    // No default argument: a default-constructible class would have its meta-type pull this
    // file, and so the DOS drives, into every program that links the GUI library.
    explicit TDriveComboBox(QWidget* parent);

    // The selected drive letter, upper case; a null QChar when none is selected.
    QChar Drive() const { return drive_; }
    // Selects `drive` (either case). False, nothing changed, when the box does not list it.
    bool SetDrive(QChar drive);

    TTextCase TextCase() const { return case_; }
    void SetTextCase(TTextCase textCase);

    // Lists the drive table again, keeping the selection when the drive is still there.
    void BuildList();

    // The text the closed box shows: the selected line, shortened to fit.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showPopup() override;

signals:
    void OnChange();

private:
    void Chosen(int index);
    QString ItemText(QChar drive) const;

    QChar drive_;
    TTextCase case_ = TTextCase::tcLowerCase;
};

}  // namespace platform
