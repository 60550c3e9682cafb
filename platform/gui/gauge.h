// A gauge: a horizontal bar with a single border, filled in ForeColor up to Progress over
// BackColor, with the percentage drawn as text in the control's font and text colour.
// Progress takes only values within MinValue..MaxValue; any other value is ignored.
#pragma once

#include <QColor>
#include <QWidget>

namespace platform {

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int Progress() const { return progress_; }
    // Takes `value` when it lies within the range and differs from the current one, and
    // repaints at once; anything else leaves the gauge as it is. True when taken.
    bool SetProgress(int value);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    // Ignored unless min < max; Progress is brought into the new range.
    void SetRange(int min, int max);

    // Percentage of the range that Progress has reached, rounded down (0..100).
    int PercentDone() const;

    QColor ForeColor() const { return fore_; }
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return back_; }
    void SetBackColor(const QColor& color);
    // The border colour (the control's Color).
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    // The percentage's colour (the control's Font.Color).
    QColor TextColor() const { return text_; }
    void SetTextColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int progress_ = 0;
    int min_ = 0;
    int max_ = 100;
    QColor fore_ = Qt::black;
    QColor back_ = Qt::white;
    QColor color_ = Qt::black;
    QColor text_ = Qt::black;
};

}  // namespace platform
