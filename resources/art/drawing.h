// Shared pieces of the stopwatch pictures (icon and about box).
#pragma once

#include <QBrush>
#include <QImage>
#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <cmath>
#include <numbers>

namespace art {

inline const QColor kTeal(0, 128, 128);
inline const QColor kDarkTeal(0, 72, 72);
inline const QColor kInk(24, 32, 36);
inline const QColor kHand(200, 16, 16);
inline const QColor kSweep(255, 224, 120, 150);  // the elapsed part of the dial

// A point at radius r from c, at deg degrees clockwise from twelve o'clock.
inline QPointF onDial(QPointF c, qreal r, qreal deg)
{
    const qreal a = deg * std::numbers::pi / 180.0;
    return c + QPointF(r * std::sin(a), -r * std::cos(a));
}

inline QBrush steel(const QRectF& box)
{
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0.0, QColor(236, 240, 242));
    g.setColorAt(0.5, QColor(176, 184, 190));
    g.setColorAt(1.0, QColor(110, 120, 128));
    return g;
}

inline void drawTicks(QPainter& p, QPointF c, qreal outer, int count, int majorEvery, qreal scale)
{
    for (int i = 0; i < count; ++i) {
        const bool major = i % majorEvery == 0;
        QPen pen(major ? kInk : QColor(96, 104, 110), (major ? 1.6 : 0.8) * scale);
        p.setPen(pen);
        const qreal inner = outer - (major ? 6.0 : 3.0) * scale;
        p.drawLine(onDial(c, inner, i * 360.0 / count), onDial(c, outer, i * 360.0 / count));
    }
}

// The elapsed sector from twelve to deg, under the hand.
inline void drawSweep(QPainter& p, QPointF c, qreal r, qreal deg)
{
    QPainterPath sweep(c);
    sweep.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90, -deg);
    sweep.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kSweep);
    p.drawPath(sweep);
}

inline void drawHand(QPainter& p, QPointF c, qreal length, qreal tail, qreal deg, qreal width)
{
    QPen pen(kHand, width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(onDial(c, tail, deg + 180), onDial(c, length, deg));
}

// An icon of size x size, transparent around what `draw` paints on its 32 grid.
template <typename Draw>
QImage drawnIcon(int size, Draw draw)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace art
