// Named bitmaps from the program's resources ("BITMAP_5"...), the program icon and the
// about box artwork.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace platform {

// The bitmap of that name in the resources (":/bitmaps/<name>.png"); a null pixmap when
// there is none.
QPixmap LoadBitmap(const QString& name);

// The program's icon (":/icons/tocalis.png").
QIcon ProgramIcon();

// The about box's picture (":/art/about.png").
QPixmap AboutArtwork();

}  // namespace platform
