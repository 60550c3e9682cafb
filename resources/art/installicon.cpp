// INSTALL's program icon: the installation floppy disk, its label bearing Tocalis's
// stopwatch, and an arrow that carries it onto the computer.
#include <QPainter>
#include <QPainterPath>

#include "drawing.h"
#include "pictures.h"

namespace art {
namespace {

const QColor kDisk(36, 52, 92);
const QColor kDiskEdge(16, 24, 44);
const QColor kLabel(246, 244, 236);
const QColor kArrow(40, 168, 72);

// The disk on its 32 grid: body with a clipped corner, metal shutter, label.
void drawDisk(QPainter& p)
{
    QPainterPath body;
    body.moveTo(3.5, 4.5);
    body.quadTo(3.5, 2.5, 5.5, 2.5);
    body.lineTo(24.5, 2.5);
    body.lineTo(28.5, 6.5);
    body.lineTo(28.5, 26.5);
    body.quadTo(28.5, 28.5, 26.5, 28.5);
    body.lineTo(5.5, 28.5);
    body.quadTo(3.5, 28.5, 3.5, 26.5);
    body.closeSubpath();
    p.setPen(QPen(kDiskEdge, 1.0));
    p.setBrush(kDisk);
    p.drawPath(body);
    p.setBrush(steel(QRectF(9, 2, 14, 10)));
    p.drawRect(QRectF(9.5, 2.5, 13, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(kDiskEdge);
    p.drawRect(QRectF(17, 4, 3, 6));
    p.setPen(QPen(kDiskEdge, 0.75));
    p.setBrush(kLabel);
    p.drawRect(QRectF(6.5, 14.5, 19, 13));
}

// The stopwatch, small, on the label.
void drawWatch(QPainter& p)
{
    const QPointF c(12.5, 21.5);
    p.setPen(QPen(kInk, 0.6));
    p.setBrush(steel(QRectF(11.5, 15, 2, 2)));
    p.drawRect(QRectF(11.75, 15.25, 1.5, 1.5));
    p.setBrush(kTeal);
    p.drawEllipse(c, 4.6, 4.6);
    p.setBrush(Qt::white);
    p.setPen(QPen(kDarkTeal, 0.4));
    p.drawEllipse(c, 3.5, 3.5);
    drawHand(p, c, 3.0, 0.8, 70, 0.9);
}

// The arrow: down, into the machine.
void drawArrow(QPainter& p)
{
    QPainterPath arrow;
    arrow.moveTo(20.5, 16.5);
    arrow.lineTo(23.5, 16.5);
    arrow.lineTo(23.5, 21.5);
    arrow.lineTo(26, 21.5);
    arrow.lineTo(22, 26);
    arrow.lineTo(18, 21.5);
    arrow.lineTo(20.5, 21.5);
    arrow.closeSubpath();
    p.setPen(QPen(kArrow.darker(160), 0.6));
    p.setBrush(kArrow);
    p.drawPath(arrow);
}

}  // namespace

QImage installIcon(int size)
{
    return drawnIcon(size, [](QPainter& p) {
        drawDisk(p);
        drawWatch(p);
        drawArrow(p);
    });
}

}  // namespace art
