// A masked edit with the Windows mask syntax: "<mask>;<keep literals>;<blank>", where
// '9' is an optional digit, '0' a required one, '\' quotes the next character and any other
// character is a literal. EditText is the text as displayed: literals included, and the
// blank character in every unfilled position. Entered by the keyboard (Tab, a shortcut),
// the cursor goes to the start, so that what is typed replaces the whole entry.
#pragma once

#include <QLineEdit>

namespace platform {

class TMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr);

    // E.g. "99h 99' 99\";1;0".
    void SetEditMask(const QString& mask);
    const QString& EditMask() const { return mask_; }

    QString EditText() const;
    void SetEditText(const QString& text);

    // Narrows the font's face (its stretch; the size is kept) until `text` fits the edit's
    // width: the face standing in for the one asked for may be wider. A hidden edit is
    // fitted when it is shown.
    void NarrowFontToFit(const QString& text);

    // The Qt input mask that stands for a Windows mask.
    static QString QtInputMask(const QString& windowsMask);

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    // Hidden, the edit lays its text out in a new font only when it is shown: the font is
    // made ready for drawing at its first use, and a program's first picture need not wait
    // for the fonts of the edits it does not show.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Fit(const QString& text);

    QString mask_;
    bool fontPending_ = false;
    QString fitPending_;
};

}  // namespace platform
