// File names on Linux are bytes; these carry them in a QString without loss. Valid UTF-8
// decodes as usual; every other byte b becomes the lone surrogate U+DC00 + b, which turns
// back into b. Qt's own name conversion replaces such bytes, so the DOS layer uses these, and
// names are compared through them without regard to case.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

QString DecodeName(const QByteArray& bytes);
QByteArray EncodeName(const QString& name);

}  // namespace platform
