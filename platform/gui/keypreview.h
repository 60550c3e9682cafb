// A form that sees the keys of its controls before they do (the form's KeyPreview): each
// key press on one of its widgets reaches the form's key handler once, however far it then
// travels up to the widget's parents, and goes on to the widget unless the handler spent it.
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace platform {

// Virtual key codes of the keys a form here looks at (0: any other key).
inline constexpr std::uint16_t VK_BACK = 8;
inline constexpr std::uint16_t VK_RETURN = 13;
inline constexpr std::uint16_t VK_SPACE = 32;
inline constexpr std::uint16_t VK_END = 35;
inline constexpr std::uint16_t VK_DELETE = 46;
// Return and the keypad's Enter are the same key.
std::uint16_t VirtualKey(int qtKey);

class KeyPreview : public QObject {
public:
    // The form's key handler: setting `key` to 0 spends the press, which the widget then
    // never sees. It runs guarded: an exception ends in the application's error box.
    using KeyDown = std::function<void(std::uint16_t& key, Qt::KeyboardModifiers shift)>;

    // `form` is a top-level widget that outlives this (its owner destroys this first).
    KeyPreview(QWidget* form, KeyDown keyDown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Preview(QWidget* widget, QKeyEvent* event);
    void Forget();

    // What tells a press apart from another, but for its receiver: a press travelling to the
    // parents is the same event with the same values (but whether it came from the window
    // system: a widget that hands it on by sendEvent clears that).
    struct Press {
        QEvent::Type type = QEvent::None;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode = 0, virtualKey = 0, nativeModifiers = 0;
        QString text;
        bool autoRepeat = false;
        int count = 0;
        quint64 timestamp = 0;
        static Press Of(const QKeyEvent& event);
        bool operator==(const Press&) const = default;
    };

    QWidget* form_;
    KeyDown keyDown_;
    // The press being delivered, and the widget its travel reaches next: the parent of the
    // last it reached. None once it reached the form, or another press or a release came.
    const QEvent* event_ = nullptr;
    Press press_;
    QPointer<QWidget> nextHop_;
    int previewing_ = 0;  // the handler running (and any box it opened)
};

}  // namespace platform
