// The program icon: a stopwatch with a teal case.
#include <QPainter>
#include <QPainterPath>

#include "drawing.h"
#include "pictures.h"

namespace art {
namespace {

// The icon on its 32 grid: crown, side button, teal case, white dial, red hand.
void drawIcon(QPainter& p)
{
    const QPointF c(16, 18.5);
    p.setPen(QPen(kInk, 1.0));
    p.setBrush(steel(QRectF(12, 1, 8, 7)));
    p.drawRect(QRectF(14.5, 4.5, 3, 3));
    p.drawRoundedRect(QRectF(12.5, 1.5, 7, 3), 1, 1);
    p.save();
    p.translate(onDial(c, 13.5, 45));
    p.rotate(45);
    p.setBrush(steel(QRectF(-1.5, -2.5, 3, 3)));
    p.drawRect(QRectF(-1.5, -2.5, 3, 3));
    p.restore();
    p.setBrush(kTeal);
    p.drawEllipse(c, 12.5, 12.5);
    p.setPen(QPen(kDarkTeal, 0.75));
    p.setBrush(Qt::white);
    p.drawEllipse(c, 10, 10);
    drawSweep(p, c, 8, 70);
    drawTicks(p, c, 9.5, 12, 3, 0.5);
    drawHand(p, c, 8.5, 2.0, 70, 1.3);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(c, 1.3, 1.3);
    p.setBrush(QColor(255, 255, 255, 90));  // a glint on the case
    QPainterPath glint;
    glint.arcMoveTo(QRectF(c.x() - 12, c.y() - 12, 24, 24), 110);
    glint.arcTo(QRectF(c.x() - 12, c.y() - 12, 24, 24), 110, 60);
    glint.arcTo(QRectF(c.x() - 10.5, c.y() - 10.5, 21, 21), 170, -60);
    glint.closeSubpath();
    p.drawPath(glint);
}

}  // namespace

QImage programIcon(int size) { return drawnIcon(size, drawIcon); }

}  // namespace art
