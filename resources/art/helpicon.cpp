// The help viewer's icon: an open book with a blue question mark, the picture menus show for
// a help file.
#include <QPainter>
#include <QPainterPath>

#include "drawing.h"
#include "pictures.h"

namespace art {
namespace {

const QColor kCover(0, 96, 96);
const QColor kPage(250, 248, 240);
const QColor kMark(24, 72, 176);

// The book on its 32 grid: cover, two pages bent from the spine, the question mark.
void drawHelp(QPainter& p)
{
    p.setPen(QPen(kInk, 1.0));
    p.setBrush(kCover);
    p.drawRoundedRect(QRectF(2.5, 7.5, 27, 20), 1.5, 1.5);
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath page;
        page.moveTo(16, 9.5);
        page.quadTo(16 + side * 6, 6.5, 16 + side * 12.5, 7.5);
        page.lineTo(16 + side * 12.5, 24.5);
        page.quadTo(16 + side * 6, 23.5, 16, 26);
        page.closeSubpath();
        p.setBrush(kPage);
        p.drawPath(page);
    }
    // The mark is stroked, not typeset: the generator runs with no font database.
    QPainterPath hook;
    hook.moveTo(19.0, 12.5);
    hook.cubicTo(19.0, 9.5, 26.0, 9.5, 26.0, 12.8);
    hook.cubicTo(26.0, 15.0, 22.5, 15.5, 22.5, 18.5);
    QPen pen(kMark, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(kMark);
    p.drawEllipse(QPointF(22.5, 22.3), 1.4, 1.4);
}

}  // namespace

QImage helpIcon(int size) { return drawnIcon(size, drawHelp); }

}  // namespace art
