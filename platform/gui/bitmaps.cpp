#include "platform/gui/bitmaps.h"

namespace platform {

QPixmap LoadBitmap(const QString& name)
{
    // Resource names hold only letters, digits and underscores.
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_') || c.unicode() > 127)
            return {};
    return QPixmap(QStringLiteral(":/bitmaps/%1.png").arg(name));
}

QIcon ProgramIcon()
{
    // From pictures, not files: a file's icon has Qt look through its icon engine plugins.
    QIcon icon;
    for (const char* file :
         {":/icons/tocalis.png", ":/icons/tocalis-64.png", ":/icons/tocalis-128.png"})
        icon.addPixmap(QPixmap(QString::fromLatin1(file)));
    return icon;
}

QPixmap AboutArtwork() { return QPixmap(QStringLiteral(":/art/about.png")); }

}  // namespace platform
