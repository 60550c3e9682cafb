// A top-level window whose height follows its width, kept so against the window manager.
// Its owner says the height for a width and arranges its contents for a size; this keeps
// the window at that height through the window manager's resizes, maximising, restoring
// and frames, on X and on Wayland, and never loops against a window manager that refuses.
#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>
#include <functional>

class QWidget;

namespace platform {

class ProportionalHeight : public QObject {
public:
    using HeightFor = std::function<int(int width)>;
    using Arrange = std::function<void(int width, int height)>;

    // `window` is a top-level widget that outlives this (its owner destroys this first);
    // `minimumWidth` its narrowest outer width. The window is arranged for its size at its show, at
    // a new frame and at a change of state; at its resizes and whenever it wants, it calls Apply.
    ProportionalHeight(QWidget* window, int minimumWidth, HeightFor heightFor, Arrange arrange);

    // Outer width at least the minimum, outer height heightFor(width): the contents arranged
    // for that size, and the window sized to it when it is not. An exception from either
    // function ends the pass, with only a trace.
    void Apply();
    // The window moved to (left, top), outer width `width` (at least the minimum) and the
    // height for it.
    void SetBounds(int left, int top, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rule();
    void Resized(bool spontaneous);
    void StateChanged();
    void Moved();
    void ResizeOuter(int W, int H);
    void KeepMinimumWidth();
    void WaitForWindowManager();
    bool Maximised() const;
    QSize OuterSize() const;

    QWidget* window_;
    int minimumWidth_;
    HeightFor heightFor_;
    Arrange arrange_;
    QSize asked_;       // outer size last asked of the window
    QSize frameExtra_;  // outer size minus geometry at the last pass
    QTimer stateWait_;  // running: the height waits for the window manager
};

}  // namespace platform
