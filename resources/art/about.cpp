// The about box picture: a large stopwatch in motion, with a wall clock behind it, on the
// box's teal. The edges stay exactly teal so that the picture melts into its panel.
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "drawing.h"
#include "pictures.h"

namespace art {
namespace {

constexpr int kWidth = 203;
constexpr int kHeight = 195;
// With a radius of 70 the case spans x 31 to 171 and y 42 to 182, which leaves room above for the
// crown.
const QPointF kCentre(101, 112);
constexpr qreal kCase = 70;  // outer radius of the stopwatch case
// Degrees clockwise from twelve, shared by the sweep, the hand and the counterweight so that they
// line up.
constexpr qreal kElapsed = 130;

void drawBackground(QPainter& p)
{
    // A new QImage holds undefined pixels, so this fill must cover it all before anything is
    // blended on top.
    p.fillRect(QRectF(0, 0, kWidth, kHeight), kTeal);
    QRadialGradient glow(kCentre, 96);
    glow.setColorAt(0.0, QColor(40, 168, 168));
    // The same teal at zero alpha, so the glow fades out without a visible rim.
    glow.setColorAt(1.0, QColor(0, 128, 128, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(kCentre, 96, 96);
    p.setBrush(QColor(0, 80, 80, 150));  // shadow on the ground
    p.drawEllipse(QPointF(kCentre.x() + 6, 186), 62, 6);
    QPen streak(QColor(255, 255, 255, 110), 2.0);
    streak.setCapStyle(Qt::RoundCap);
    p.setPen(streak);  // motion lines
    // Each line starts 4 further right than the last but ends only 2 further, so the lengths are
    // 16, 14 and 12.
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(6 + 4 * i, 96 + 14 * i), QPointF(22 + 2 * i, 96 + 14 * i));
}

void drawWallClock(QPainter& p)
{
    const QPointF c(30, 30);
    p.setPen(QPen(kDarkTeal, 2.0));
    p.setBrush(QColor(232, 240, 236));
    p.drawEllipse(c, 21, 21);
    drawTicks(p, c, 18, 12, 3, 0.6);
    QPen hand(kInk, 2.0);
    hand.setCapStyle(Qt::RoundCap);
    p.setPen(hand);
    p.drawLine(c, onDial(c, 10, 300));  // ten past ten
    p.setPen(QPen(kInk, 1.4));
    p.drawLine(c, onDial(c, 15, 60));
}

void drawCrownAndButton(QPainter& p)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(steel(QRectF(84, 4, 34, 40)));
    // The stem ends at y 43.5, below the top of the case at 42; the case is painted later and
    // hides the joint.
    p.drawRect(QRectF(93.5, 24.5, 15, 19));
    p.drawRoundedRect(QRectF(83.5, 8.5, 35, 17), 5, 5);
    p.setPen(QPen(QColor(110, 120, 128), 1.0));
    // The half-pixel offset centres each one-pixel line on a pixel column and keeps it sharp.
    for (int x = 89; x <= 113; x += 4)
        p.drawLine(QPointF(x + 0.5, 11), QPointF(x + 0.5, 23));  // knurling
    p.setPen(QPen(kInk, 1.5));
    p.save();
    // After the move and the turn, local up points away from the case, so the button spans radii
    // 72 to 84 from the centre.
    p.translate(onDial(kCentre, kCase + 4, 45));
    p.rotate(45);
    p.setBrush(steel(QRectF(-7, -10, 14, 14)));
    p.drawRoundedRect(QRectF(-7, -10, 14, 12), 2, 2);
    p.restore();
}

void drawCase(QPainter& p)
{
    const QRectF box(kCentre.x() - kCase, kCentre.y() - kCase, 2 * kCase, 2 * kCase);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(steel(box));
    p.drawEllipse(kCentre, kCase, kCase);
    p.setBrush(kDarkTeal);
    // Leaves a steel rim from 70 to 63; the dial below then leaves a dark ring from 63 to 60.
    p.drawEllipse(kCentre, kCase - 7, kCase - 7);
    QRadialGradient dial(kCentre - QPointF(20, 20), 90);
    // The highlight sits about 28 up and left of the centre, so the far edge of the dial is about
    // 88 away, just within the gradient's 90.
    dial.setColorAt(0.0, Qt::white);
    dial.setColorAt(1.0, QColor(214, 228, 226));
    p.setPen(Qt::NoPen);
    p.setBrush(dial);
    p.drawEllipse(kCentre, kCase - 10, kCase - 10);
}

void drawSubDial(QPainter& p)
{
    const QPointF c = kCentre + QPointF(0, 28);
    p.setPen(QPen(QColor(96, 104, 110), 1.0));
    p.setBrush(QColor(246, 250, 250));
    p.drawEllipse(c, 13, 13);
    drawTicks(p, c, 11.5, 12, 3, 0.5);
    QPen hand(kDarkTeal, 1.8);
    hand.setCapStyle(Qt::RoundCap);
    p.setPen(hand);
    // Twelve ticks are 30 degrees apart, so the hand points at the second one.
    p.drawLine(c, onDial(c, 9.5, 2 * 30));
}

void drawDial(QPainter& p)
{
    // The translucent sweep goes first, so that it does not tint the ticks, the small dial or the
    // hand.
    drawSweep(p, kCentre, 52, kElapsed);
    drawTicks(p, kCentre, kCase - 13, 60, 5, 1.0);
    drawSubDial(p);
    drawHand(p, kCentre, 54, 14, kElapsed, 2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kHand);
    p.drawEllipse(onDial(kCentre, 10, kElapsed + 180), 3.5, 3.5);  // counterweight
    p.setBrush(kInk);
    p.drawEllipse(kCentre, 5, 5);
    p.setBrush(kHand);
    p.drawEllipse(kCentre, 2, 2);
}

// A curved reflection on the glass, upper left.
void drawGlint(QPainter& p)
{
    const qreal r = kCase - 14;
    const QRectF outer(kCentre.x() - r, kCentre.y() - r, 2 * r, 2 * r);
    const QRectF inner = outer.adjusted(8, 8, -8, -8);
    QPainterPath glint;
    // Path arcs count degrees counterclockwise from three o'clock, unlike onDial, so 105 to 165 is
    // the upper left. The path runs out along the outer arc and back along the inner one, forming
    // a band 8 wide.
    glint.arcMoveTo(outer, 105);
    glint.arcTo(outer, 105, 60);
    glint.arcTo(inner, 165, -60);
    glint.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawPath(glint);
}

}  // namespace

QImage aboutPicture()
{
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted back to front: each layer covers parts of the ones before it, so the order matters.
    drawBackground(p);
    drawWallClock(p);
    drawCrownAndButton(p);
    drawCase(p);
    drawDial(p);
    drawGlint(p);
    // Painting must end before the image is converted.
    p.end();
    return toIndexed8(img.convertToFormat(QImage::Format_RGB32));
}

}  // namespace art
