/*
 * Paints a bar and a percentage, both worked out from where progress_ lies between min_ and max_.
 * SetRange refuses an empty range and pulls progress_ inside the new one, so the divisions by the
 * span never meet zero. The range and colour setters schedule a paint, while SetProgress paints
 * before it returns.
 */
#include "platform/gui/gauge.h"

#include <QPainter>

namespace platform {

// paintEvent fills the whole rectangle, so Qt need not erase the background first.
TGauge::TGauge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

bool TGauge::SetProgress(int value)
{
    if (value < min_ || value > max_ || value == progress_)
        return false;
    progress_ = value;
    repaint();
    return true;
}

void TGauge::SetRange(int min, int max)
{
    if (min >= max)
        return;
    min_ = min;
    max_ = max;
    progress_ = qBound(min_, progress_, max_);
    update();
}

int TGauge::PercentDone() const
{
    // 64 bits: a wide range times 100 must not overflow.
    const qint64 done = qint64(progress_) - min_;
    const qint64 span = qint64(max_) - min_;
    // Integer division rounds down: 2 in a range of 0..3 gives 200 / 3 = 66.
    return int(done * 100 / span);
}

void TGauge::SetForeColor(const QColor& color)
{
    fore_ = color;
    update();
}

void TGauge::SetBackColor(const QColor& color)
{
    back_ = color;
    update();
}

void TGauge::SetColor(const QColor& color)
{
    color_ = color;
    update();
}

void TGauge::SetTextColor(const QColor& color)
{
    text_ = color;
    update();
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, color_);  // the single border
    const QRect inner = all.adjusted(1, 1, -1, -1);
    p.fillRect(inner, back_);
    const qint64 span = qint64(max_) - min_;
    // At 50 in 0..100, an inner width of 98 gives 49 filled pixels.
    const int filled = int((qint64(progress_) - min_) * inner.width() / span);
    p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), fore_);
    p.setPen(text_);
    p.setFont(font());
    p.drawText(inner, Qt::AlignCenter, QStringLiteral("%1%").arg(PercentDone()));
}

}  // namespace platform
