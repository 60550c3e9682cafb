/*
 * Passes plain text to and from Qt's clipboard, which needs a QGuiApplication to exist.
 */
#include "platform/gui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

void SetClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

}  // namespace platform
