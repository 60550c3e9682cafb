// The yardstick: a bare Qt label showing a counter of hundredths, its text changed every
// 10 ms. Usage: bench_bare_label [seconds [width height]]
#include "procstats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    double firstPaintMs = -1;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (firstPaintMs < 0)
                firstPaintMs = bench::SecondsSinceStart() * 1000.0;
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    QLabel label(QStringLiteral("00"));
    QFont font = label.font();
    font.setPixelSize(45);
    label.setFont(font);
    label.resize(argc > 3 ? std::atoi(argv[2]) : 425, argc > 3 ? std::atoi(argv[3]) : 212);
    PaintCounter counter;
    label.installEventFilter(&counter);
    label.show();

    long long n = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { label.setText(QString::number(++n % 100).rightJustified(2, u'0')); });
    tick.start(10);

    double cpu0 = 0, wall0 = 0;
    int paints0 = 0;
    QTimer::singleShot(1000, [&] {  // measure after the start-up second
        cpu0 = bench::CpuSeconds();
        wall0 = bench::BootSeconds();
        paints0 = counter.paints;
    });
    QTimer::singleShot(int(1000 + seconds * 1000), [&] {
        const double wall = bench::BootSeconds() - wall0;
        bench::Report{"bare_label",
                      counter.firstPaintMs,
                      100.0 * (bench::CpuSeconds() - cpu0) / wall,
                      (counter.paints - paints0) / wall,
                      0.0,
                      bench::PeakRssMb()}
            .Print();
        app.quit();
    });
    return app.exec();
}
