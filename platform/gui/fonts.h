// Fonts asked for by their Windows names, and point sizes at the designed 96 dots per inch.
#pragma once

#include <QFont>
#include <QString>

namespace platform {

// The designed resolution: a point size becomes Nearest(points * 96 / 72) pixels on any
// screen, so a layout computed in points fits the boxes computed in pixels.
inline constexpr int kDesignDpi = 96;

// Pixels for a size in points at kDesignDpi; at least 1, since a font cannot be smaller.
int PointsToPixels(int points);

// Sets the font's size from points at kDesignDpi (as a pixel size).
void SetPointSize(QFont& font, int points);

// A font by its Windows name, `pixels` high, bold or not.
QFont MakeFont(const QString& family, int pixels, bool bold = false);

// Names the free substitutes of the Windows fonts the programs ask for ("Wide Latin",
// "Arial Rounded MT Bold", "MS Sans Serif", "System"); fontconfig already maps
// "Times New Roman" and "Arial" to their metric twins. Call once after QApplication.
void InstallFontSubstitutes();

}  // namespace platform
