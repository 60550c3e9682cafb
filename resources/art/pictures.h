// The pictures that genart draws; each function returns a finished image.
#pragma once

#include <QImage>
#include <QString>

namespace art {

// One speed-button glyph, 32 x 16: the normal image, then its disabled form.
// number is 1..7 (the resource "BITMAP_<number>").
QImage glyph(int number);

// The program icon, a stopwatch, size x size (drawn on a 32 grid and scaled).
QImage programIcon(int size);

// INSTALL's program icon, the installation disk, size x size (drawn on a 32 grid).
QImage installIcon(int size);

// The help viewer's icon, an open book with a question mark, size x size (on a 32 grid).
QImage helpIcon(int size);

// The about box picture: 203 x 195, indexed to at most 256 colours.
QImage aboutPicture();

// Reduces an image to Format_Indexed8 with the colours it uses most, each pixel mapped to
// the nearest of them; exact when the image has 256 colours or fewer.
QImage toIndexed8(const QImage& image);

}  // namespace art
