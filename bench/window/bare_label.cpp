// The yardstick: a bare Qt label showing a counter of hundredths, its text changed every
// 10 ms from the first key press on. Measured from outside by run.py, as the other programs.
// Usage: bench_bare_label [width height [font pixels]]: the font of TOCALIS's digits at
// that width, so that both draw digits of the same size.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <cstdlib>

namespace {

class Label : public QLabel {
public:
    Label() : QLabel(QStringLiteral("00"))
    {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout,
                         [this] { setText(QString::number(++n_ % 100).rightJustified(2, u'0')); });
    }

protected:
    void keyPressEvent(QKeyEvent*) override
    {
        if (!tick_.isActive())
            tick_.start(10);
    }

private:
    QTimer tick_;
    long long n_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Label label;
    QFont font = label.font();
    font.setPixelSize(argc > 3 ? std::atoi(argv[3]) : 45);
    label.setFont(font);
    label.resize(argc > 2 ? std::atoi(argv[1]) : 425, argc > 2 ? std::atoi(argv[2]) : 212);
    label.show();
    return app.exec();
}
