// The real playback test of the whole program: TOCALIS's own window, offscreen, with the
// real tone beep and the real multimedia library, run by playback.sh while a null sink is
// recorded. Countdowns of one second end with the outputs the preferences choose, and the
// alarm rings on the sound card; the windows of the recording to check are written out.
//
//   window_driver run <disk dir> <windows file> <recording start, ns since the epoch>
#include "mainwin/forms.h"
#include "mainwin/sdimain.h"
#include "platform/audio/tonebeep.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/sound/beep.h"
#include "platform/time/clock.h"
#include "platform/time/timevalue.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::string Fixed3(double v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

class Timeline {
public:
    explicit Timeline(std::int64_t recStartNs) : recStartNs_(recStartNs) {}
    double Now() const { return double(NowNs() - recStartNs_) / 1e9; }
    double Mark(const char* what) const
    {
        const double t = Now();
        std::printf("[%s s] %s\n", Fixed3(t).c_str(), what);
        std::fflush(stdout);
        return t;
    }
    void Window(const char* name, const char* kind, double start, double length, int fewest = 0,
                int most = 0)
    {
        lines_ += std::string(name) + ' ' + kind + ' ' + Fixed3(start) + ' ' + Fixed3(length) +
                  ' ' + std::to_string(fewest) + ' ' + std::to_string(most) + '\n';
    }
    bool Save(const char* path) const
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << lines_;
        return bool(f.flush());
    }

private:
    std::int64_t recStartNs_;
    std::string lines_;
};

void Pump(int ms)
{
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int Failure(const char* what)
{
    std::printf("FAIL: %s\n", what);
    std::fflush(stdout);
    return 1;
}

// Chooses the outputs, types a one-second countdown and starts it with a click; returns
// the moment of the click.
double StartOneSecondCountdown(Timeline& tl, bool speaker, bool card, const char* what)
{
    TSDIAppForm* w = SDIAppForm;
    w->chrono->SonHP = speaker;
    w->chrono->SonSB = card;
    w->chrono->SonContinu = false;
    QTest::mouseClick(w->MinutBtn, Qt::LeftButton);  // beeps too, as every command does
    w->MaskEdit1->SetEditText(QStringLiteral("00h 00' 01\""));
    Pump(700);
    const double t = tl.Mark(what);
    QTest::mouseClick(w->StartStopBtn, Qt::LeftButton);
    return t;
}

int Run(const char* diskDir, const char* windowsPath, std::int64_t recStartNs, int argc,
        char** argv)
{
    QApplication app(argc, argv);
    Timeline tl(recStartNs);
    int bells = 0;
    platform::SetBellHook([&bells] { ++bells; });
    platform::InstallFontSubstitutes();
    platform::InstallToneBeep();
    int boxes = 0;
    platform::SetMessageBoxHook([&boxes](const platform::MessageBoxRecord& r) {
        std::printf("box: %s\n", qPrintable(r.text));
        ++boxes;
        return int(platform::mrOk);
    });
    // The sounds are looked up in the current directory, as the program finds them when
    // started from its folder.
    if (!QDir::setCurrent(QString::fromLocal8Bit(diskDir)))
        return Failure("cannot enter the disk directory");
    QTemporaryDir settings;
    CreateForms(settings.path());
    SDIAppForm->show();
    if (!SDIAppForm->chrono->SBDispo)
        return Failure("the window's timing component found no sound card");

    const double lead = tl.Mark("window shown");
    tl.Window("lead_in", "silent", 0.3, std::max(0.1, lead - 0.4));
    Pump(800);

    // Speaker only: the start beep, then at the end one beep and twenty more.
    double t = StartOneSecondCountdown(tl, true, false, "countdown 1 s, speaker");
    Pump(4500);
    tl.Window("speaker_start", "beeps", t - 0.05, 0.6, 1, 1);
    tl.Window("speaker_end", "beeps", t + 0.95, 2.6, 19, 21);
    tl.Window("speaker_over", "silent", t + 3.8, 0.6);

    // Sound card only: the start and end beeps, and MINUT.WAV after the end.
    t = StartOneSecondCountdown(tl, false, true, "countdown 1 s, sound card");
    Pump(4000);
    tl.Window("card_start", "beeps", t - 0.05, 0.6, 1, 1);
    tl.Window("card_wav", "loud", t + 1.25, 1.0);
    tl.Window("card_over", "silent", t + 3.2, 0.6);

    // Neither: only the end beep that every countdown end gives.
    t = StartOneSecondCountdown(tl, false, false, "countdown 1 s, no output chosen");
    Pump(3000);
    tl.Window("none_end", "beeps", t + 0.95, 0.6, 1, 1);
    tl.Window("none_after", "silent", t + 1.7, 1.0);

    // The alarm, on the sound card, set two whole seconds ahead through its own fields.
    QTest::mouseClick(SDIAppForm->ChronoBtn, Qt::LeftButton);
    SDIAppForm->chrono->SonHP = false;
    SDIAppForm->chrono->SonSB = true;
    const platform::TDateTime now = platform::CurrentClock().TimeOfDay();
    const double ring = std::ceil(now * 86400.0) + 2.0;
    SDIAppForm->chrono->TAlarm = ring / 86400.0;
    SDIAppForm->chrono->ActiveAlarm = true;
    t = tl.Mark("alarm set") + (ring - now * 86400.0);
    Pump(int((ring - now * 86400.0) * 1000) + 3000);
    tl.Window("alarm_before", "silent", t - 1.2, 0.9);
    tl.Window("alarm_rings", "loud", t + 0.3, 1.2);
    SDIAppForm->chrono->ActiveAlarm = false;
    SDIAppForm->chrono->StopSon();
    tl.Mark("done");
    Pump(300);

    if (!tl.Save(windowsPath))
        return Failure("cannot write the windows file");
    if (bells > 0)
        return Failure("beeps fell back to the bell although a sound output is there");
    if (boxes > 0)
        return Failure("a message box came up");
    std::fflush(stdout);
    std::_Exit(0);  // the window's close question is not this test's business
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "run")
        return Run(argv[2], argv[3], std::stoll(argv[4]), argc, argv);
    std::fprintf(stderr,
                 "usage: window_driver run <disk dir> <windows file> <recording start ns>\n");
    return 2;
}
