/*
 * Derives a tool button's icon, tooltip, accessible name and exclusive state from a few setters.
 * SetGlyph cuts one bitmap into the images for the icon's modes, and SetGroupIndex decides whether
 * the button can stay down, on which SetDown depends. SetGlyph and SetHint read the button's text
 * as it stands at the call.
 */
#include "platform/gui/speedbutton.h"

#include "platform/gui/accessible.h"

#include <QIcon>

namespace platform {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
    InstallAccessibleControls();
}

void TSpeedButton::SetGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    QIcon icon;
    if (!glyph.isNull()) {
        // The disabled half takes the odd pixel: a width of 33 gives 16 and 17.
        const int half = glyph.width() / 2;
        const QPixmap normal = glyph.copy(0, 0, half, glyph.height());
        const QPixmap disabled = glyph.copy(half, 0, glyph.width() - half, glyph.height());
        for (QIcon::State state : {QIcon::Off, QIcon::On}) {
            icon.addPixmap(normal, QIcon::Normal, state);
            icon.addPixmap(normal, QIcon::Active, state);
            icon.addPixmap(normal, QIcon::Selected, state);
            icon.addPixmap(disabled, QIcon::Disabled, state);
        }
        setIconSize(normal.size());
    }
    setIcon(icon);
    setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::SetHint(const QString& hint)
{
    hint_ = hint;
    setToolTip(hint);
    setAccessibleName(hint.isEmpty() ? text() : hint);
}

void TSpeedButton::SetGroupIndex(int group)
{
    group_ = group;
    setCheckable(group != 0);
    setAutoExclusive(group != 0);
}

void TSpeedButton::SetDown(bool down)
{
    // Outside a group the button is not checkable, and the call is ignored.
    if (group_ != 0)
        setChecked(down);
}

}  // namespace platform
