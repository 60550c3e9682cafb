/*
 * Runs a dialog, then reactivates the window that was active before it, unless that window is
 * gone, hidden or minimized, or another modal one is up.
 */
#include "platform/gui/modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace platform {

int ExecModal(QDialog* dialog)
{
    // Becomes null if the window is destroyed while the dialog runs.
    const QPointer<QWidget> owner = QApplication::activeWindow();
    const int result = dialog->exec();
    if (!owner || owner == dialog || !owner->isVisible() || owner->isMinimized())
        return result;
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == owner)
        owner->activateWindow();
    return result;
}

}  // namespace platform
