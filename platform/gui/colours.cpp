/*
 * Fills palettes so that disabled text is a blend of the enabled text and its background.
 * SetFilledColours builds on SetColours, which applies SetColour to each text and background pair
 * on a copy of the widget's palette, then sets it once.
 */
#include "platform/gui/colours.h"

#include <QWidget>

namespace platform {
namespace {

struct Pair {
    QPalette::ColorRole text, background;
};
constexpr Pair kPairs[] = {{QPalette::WindowText, QPalette::Window},
                           {QPalette::Text, QPalette::Base},
                           {QPalette::ButtonText, QPalette::Button}};

}  // namespace

QColor GreyedText(const QColor& text, const QColor& background)
{
    // Averages each channel with integer division: black on silver (192) gives 96 for all three.
    return QColor((text.red() + background.red()) / 2, (text.green() + background.green()) / 2,
                  (text.blue() + background.blue()) / 2);
}

void SetColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour)
{
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    for (const Pair& pair : kPairs) {
        if (role == pair.background)
            palette.setColor(QPalette::Disabled, role, colour);
        // Either half of a pair changes the blend, so both recompute it. The disabled background
        // must be stored first, as the blend reads it back.
        if (role == pair.text || role == pair.background)
            palette.setColor(QPalette::Disabled, pair.text,
                             GreyedText(palette.color(QPalette::Active, pair.text),
                                        palette.color(QPalette::Disabled, pair.background)));
    }
}

void SetColours(QWidget* widget, const QColor& text, const QColor& background)
{
    QPalette p = widget->palette();
    for (const Pair& pair : kPairs) {
        if (background.isValid())
            SetColour(p, pair.background, background);
        SetColour(p, pair.text, text);
    }
    widget->setPalette(p);
}

void SetFilledColours(QWidget* widget, const QColor& text, const QColor& background)
{
    SetColours(widget, text, background);
    widget->setAutoFillBackground(true);
}

}  // namespace platform
