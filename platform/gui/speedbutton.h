// A speed button: a flat button with a two-image glyph (normal and disabled images side by
// side), a hint shown as tooltip and accessible name, an optional group in which one button
// stays down. It never takes the keyboard focus, so the window's keys never press it.
#pragma once

#include <QKeySequence>
#include <QPixmap>
#include <QToolButton>

namespace platform {

class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    // A bitmap twice as wide as high: the normal image, then the disabled one.
    void SetGlyph(const QPixmap& glyph);
    const QPixmap& Glyph() const { return glyph_; }

    // Tooltip and accessible name.
    void SetHint(const QString& hint);
    QString Hint() const { return hint_; }

    // Buttons of the same non-zero group under one parent: pressing one raises the others,
    // one stays down, and a click on the one already down still clicks.
    void SetGroupIndex(int group);
    int GroupIndex() const { return group_; }
    bool Down() const { return isChecked(); }
    void SetDown(bool down);

    // The key of the window's that acts as this button, told to assistive technologies
    // (accessible.h); never a shortcut of the button's own.
    void SetAccessibleKey(const QKeySequence& key) { key_ = key; }
    const QKeySequence& AccessibleKey() const { return key_; }

private:
    QPixmap glyph_;
    QString hint_;
    int group_ = 0;
    QKeySequence key_;
};

}  // namespace platform
