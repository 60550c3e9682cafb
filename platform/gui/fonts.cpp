#include "platform/gui/fonts.h"

#include "platform/time/timevalue.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace platform {

int PointsToPixels(int points)
{
    return std::max(1, Nearest(static_cast<double>(points) * kDesignDpi / 72.0));
}

void SetPointSize(QFont& font, int points) { font.setPixelSize(PointsToPixels(points)); }

QFont MakeFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

void InstallFontSubstitutes()
{
    // A very wide display face: the widest free serif we ship; for the rounded heavy sans,
    // the sans of Arial's metrics, so that texts sized for it fit; the dialog and system faces.
    QFont::insertSubstitutions(QStringLiteral("Wide Latin"), {QStringLiteral("DejaVu Serif"),
                                                              QStringLiteral("Liberation Serif")});
    QFont::insertSubstitutions(QStringLiteral("Arial Rounded MT Bold"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("System"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(
        QStringLiteral("Times New Roman"),
        {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

}  // namespace platform
