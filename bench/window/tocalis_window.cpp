// TOCALIS's own window with its stopwatch running, measured as a whole process.
// Usage: bench_tocalis_window [seconds [timer period ms]]
// A period above the platform's minimum shows what a slower tick would cost.
#include "procstats.h"

#include "mainwin/forms.h"
#include "mainwin/sdimain.h"
#include "platform/gui/fonts.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;      // paint events of any widget of the main window
    int hundredths = 0;  // of the hundredths label alone
    QWidget* window = nullptr;
    QWidget* hundredthsLabel = nullptr;
    double firstPaintMs = -1;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !window)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->window() != window)
            return false;
        ++paints;
        if (w == hundredthsLabel)
            ++hundredths;
        if (firstPaintMs < 0)
            firstPaintMs = bench::SecondsSinceStart() * 1000.0;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double appMs = bench::SecondsSinceStart() * 1000.0;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int period = argc > 2 ? std::atoi(argv[2]) : 0;
    platform::InstallFontSubstitutes();
    QTemporaryDir settings;  // the settings file is written here at close, never elsewhere
    PaintCounter counter;
    app.installEventFilter(&counter);
    CreateForms(settings.path());
    const double createdMs = bench::SecondsSinceStart() * 1000.0;
    if (period > 0)
        SDIAppForm->chrono->SetInterval(unsigned(period));
    counter.window = SDIAppForm;
    counter.hundredthsLabel = SDIAppForm->LabelHeure1->LabelC;
    int captions = 0;
    QObject::connect(SDIAppForm, &QWidget::windowTitleChanged, [&] { ++captions; });
    SDIAppForm->show();

    QTimer::singleShot(500, [] { SDIAppForm->StartStopBtn->click(); });
    double cpu0 = 0, wall0 = 0;
    int paints0 = 0, captions0 = 0;
    QTimer::singleShot(1500, [&] {
        cpu0 = bench::CpuSeconds();
        wall0 = bench::BootSeconds();
        paints0 = counter.paints;
        captions0 = captions;
    });
    QTimer::singleShot(int(1500 + seconds * 1000), [&] {
        const double wall = bench::BootSeconds() - wall0;
        bench::Report{"tocalis_window",
                      counter.firstPaintMs,
                      100.0 * (bench::CpuSeconds() - cpu0) / wall,
                      (counter.paints - paints0) / wall,
                      (captions - captions0) / wall,
                      bench::PeakRssMb()}
            .Print();
        std::printf(
            "tocalis_window hundredths_label_paints_per_s=%.1f app_ms=%.1f "
            "forms_created_ms=%.1f\n",
            counter.hundredths / wall, appMs, createdMs);
        std::fflush(stdout);
        std::_Exit(0);  // measured; the close question and the settings are not the point
    });
    return app.exec();
}
