#include "platform/gui/attention.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

namespace platform {

void AskAttention(QWidget* window)
{
    if (window)
        QApplication::alert(window, 0);
}

// Qt ends an alert only when the window is activated or when a timed alert runs out; the
// slot that the timed alert calls is the only way to end it sooner. Where it is missing,
// the hint stays until the window is activated.
void EndAttention(QWidget* window)
{
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (handle)
        QMetaObject::invokeMethod(handle, "_q_clearAlert");
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace platform
