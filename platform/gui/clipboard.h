// The clipboard, as plain text (UTF-8 on this system).
#pragma once

#include <QString>

namespace platform {

// Replaces the clipboard's content with `text`, in one operation.
void SetClipboardText(const QString& text);
QString ClipboardText();

}  // namespace platform
