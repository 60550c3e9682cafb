// The seven speed-button glyphs. Each is drawn on a 16 x 16 pixel grid (shapes sit on
// half-pixel coordinates so that 1-pixel outlines stay sharp), inside columns and rows
// 0..14: the disabled image needs the last row and column for its highlight.
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

#include "pictures.h"

namespace art {
namespace {

constexpr int kCell = 16;
const QColor kOutline(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);
const QColor kRed(176, 0, 0);
const QColor kShadow(128, 128, 128);  // the button shadow colour
const QColor kHighlight(255, 255, 255);

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QPen outline(qreal width = 1.0)
{
    QPen pen(kOutline, width);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void drawClock(QPainter& p)
{
    p.setPen(outline());
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(7.5, 7.5), 6.0, 6.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    for (const QRect& tick :
         {QRect(7, 2, 1, 1), QRect(7, 12, 1, 1), QRect(2, 7, 1, 1), QRect(12, 7, 1, 1)})
        p.drawRect(tick);
    p.drawRect(QRectF(7, 4, 1, 4));  // minute hand, at twelve
    p.drawRect(QRectF(8, 7, 3, 1));  // hour hand, at three
    p.setBrush(kRed);
    p.drawRect(QRectF(7, 7, 1, 1));
}

void drawStopwatch(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawRect(QRectF(6, 0, 3, 2));  // crown
    p.drawRect(QRectF(7, 2, 1, 1));
    p.setPen(outline(1.5));
    p.drawLine(QPointF(11.3, 4.7), QPointF(13.0, 3.0));  // side button
    p.setPen(outline());
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(7.5, 8.5), 5.0, 5.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    for (const QRect& tick : {QRect(11, 8, 1, 1), QRect(7, 12, 1, 1), QRect(3, 8, 1, 1)})
        p.drawRect(tick);
    p.drawRect(QRect(7, 8, 1, 1));
    p.setBrush(kRed);
    p.drawRect(QRect(7, 4, 1, 4));  // the hand, at twelve
}

void drawReset(QPainter& p)
{
    p.setPen(outline());
    p.setBrush(kNavy);
    p.drawRect(QRectF(2.5, 3.5, 2, 9));
    p.drawPolygon(QPolygonF({QPointF(5.5, 8.0), QPointF(12.5, 3.5), QPointF(12.5, 12.5)}));
}

void drawSplit(QPainter& p)
{
    p.setPen(outline());
    p.setBrush(kNavy);
    p.drawRect(QRectF(3.5, 3.5, 3, 9));
    p.drawRect(QRectF(8.5, 3.5, 3, 9));
}

void drawPlay(QPainter& p)
{
    p.setPen(outline());
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF({QPointF(4.5, 2.5), QPointF(12.5, 8.0), QPointF(4.5, 13.5)}));
}

void drawStop(QPainter& p)
{
    p.setPen(outline());
    p.setBrush(kRed);
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
}

// Set pixel by pixel: smoothed arcs one pixel wide blur at this size.
void drawSound(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    for (const QRect& part :
         {QRect(1, 6, 3, 4), QRect(4, 5, 1, 6), QRect(5, 4, 1, 8), QRect(6, 3, 1, 10)})
        p.drawRect(part);  // the speaker
    static constexpr int kWaves[][2] = {
        {8, 6},  {9, 7},  {9, 8},   {8, 9},                                          // inner
        {9, 4},  {10, 5}, {11, 6},  {11, 7},  {11, 8},  {11, 9}, {10, 10}, {9, 11},  // middle
        {10, 2}, {11, 3}, {12, 4},  {13, 5},  {13, 6},  {13, 7},                     // outer
        {13, 8}, {13, 9}, {13, 10}, {12, 11}, {11, 12}, {10, 13}};
    for (const auto& [x, y] : kWaves)
        p.drawRect(QRect(x, y, 1, 1));
}

QImage normalImage(int number)
{
    using Draw = void (*)(QPainter&);
    static constexpr Draw kDraw[] = {drawClock, drawStopwatch, drawReset, drawSplit,
                                     drawPlay,  drawStop,      drawSound};
    QImage img = canvas(kCell, kCell);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    kDraw[number - 1](p);
    return img;
}

// How much of a pixel counts as ink in the disabled image: the dark parts of the glyph.
// Light parts (a white dial) drop out, as on the platform, where they turned into the
// button face.
QImage inkMask(const QImage& normal, const QColor& colour)
{
    const QImage src = normal.convertToFormat(QImage::Format_ARGB32);
    QImage mask(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y);
            const double lum = (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255;
            const double dark = std::clamp((0.80 - lum) / 0.25, 0.0, 1.0);
            const int alpha = int(qAlpha(c) * dark + 0.5);
            mask.setPixel(x, y, qRgba(colour.red(), colour.green(), colour.blue(), alpha));
        }
    }
    return mask;
}

// The platform's disabled look: the ink in the shadow colour over a copy of it in the
// highlight colour, one pixel down and right, so it reads as engraved.
QImage disabledImage(const QImage& normal)
{
    QImage img = canvas(kCell, kCell);
    QPainter p(&img);
    p.drawImage(QPointF(1, 1), inkMask(normal, kHighlight));
    p.drawImage(QPointF(0, 0), inkMask(normal, kShadow));
    return img;
}

}  // namespace

QImage glyph(int number)
{
    const QImage normal = normalImage(number);
    QImage img = canvas(2 * kCell, kCell);
    QPainter p(&img);
    p.drawImage(0, 0, normal);
    p.drawImage(kCell, 0, disabledImage(normal));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace art
