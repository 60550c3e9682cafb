// The real playback test of the whole program: TOCALIS's own window, offscreen, with the
// real tone beep and the real multimedia library, run by playback.sh while a null sink is
// recorded. Countdowns of one second end with the outputs the preferences choose, a split
// taken with Space beeps, a continuous speaker ring ends within one beep of the command that
// ends it, and the alarm rings on the sound card; the windows of the recording to check are
// written out.
//
//   window_driver run <disk dir> <windows file> <recording start, ns since the epoch>
//   window_driver restart <disk dir> <windows file> <recording start>
//       The sound server killed during a continuous ring and brought back: the next
//       countdowns ring on both outputs, and the sound trace said the server was away.
#include "tests/playback/timeline.h"
#include "mainwin/forms.h"
#include "mainwin/sdimain.h"
#include "platform/audio/tonebeep.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/sound/beep.h"
#include "platform/time/clock.h"
#include "platform/time/timevalue.h"

#include <QApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <algorithm>
#include <string>

namespace {

using playback::failure;
using playback::pump;
using playback::Server;
using playback::Timeline;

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
    pump(700);
    const double t = tl.mark(what);
    QTest::mouseClick(w->StartStopBtn, Qt::LeftButton);
    return t;
}

// A key pressed and released on the focused control, as the keyboard gives it.
void PressKey(Qt::Key key)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == SDIAppForm ? focus : SDIAppForm, key);
}

// A one-second countdown that rings the speaker continuously when it runs out; returns
// the moment of its start.
double StartRingingCountdown(Timeline& tl, bool repeat, const char* what)
{
    const double t = StartOneSecondCountdown(tl, true, false, what);
    SDIAppForm->chrono->SonContinu = true;
    SDIAppForm->chrono->RepetMinut = repeat;
    return t;
}

// The window up with the real tone and sound card, settings in `settings`.
int ShowWindow(const char* diskDir, const QTemporaryDir& settings)
{
    platform::InstallFontSubstitutes();
    platform::InstallToneBeep();
    // The sounds are looked up in the current directory, as the program finds them when
    // started from its folder.
    if (!QDir::setCurrent(QString::fromLocal8Bit(diskDir)))
        return failure("cannot enter the disk directory");
    CreateForms(settings.path());
    SDIAppForm->show();
    if (!SDIAppForm->chrono->SBDispo)
        return failure("the window's timing component found no sound card");
    return 0;
}

QStringList g_soundTraces;

void KeepSoundTraces(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && std::string(context.category) == "tocalis.platform.sound")
        g_soundTraces << text;
    std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(text));
}

int Restart(const char* diskDir, const char* windowsPath, std::int64_t recStartNs, int argc,
            char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("tocalis.*.warning=true"));
    qInstallMessageHandler(KeepSoundTraces);
    QApplication app(argc, argv);
    Timeline tl(recStartNs);
    const platform::ScopedMessageBoxHook boxHook(
        [](const platform::MessageBoxRecord&) { return int(platform::mrOk); });
    QTemporaryDir settings;
    if (const int rc = ShowWindow(diskDir, settings))
        return rc;
    TSDIAppForm* w = SDIAppForm;
    pump(800);

    // A continuous ring on both outputs, and the server killed while it sounds; it stays
    // away for seconds, and the ring asks for sound meanwhile.
    StartOneSecondCountdown(tl, true, true, "countdown 1 s, continuous ring on both outputs");
    w->chrono->SonContinu = true;
    pump(2500);
    tl.mark("the sound server killed");
    if (!Server("stop"))
        return failure("the sound server could not be stopped");
    pump(4500);
    w->chrono->StopSon();
    QTest::mouseClick(w->ChronoBtn, Qt::LeftButton);
    const std::optional<std::int64_t> restarted = Server("start");
    if (!restarted)
        return failure("the sound server could not be started again");
    tl.restart(*restarted);
    tl.mark("the sound server is back, recorded anew");
    pump(1500);

    // Each output heard again at the next countdown's end.
    double t = StartOneSecondCountdown(tl, true, false, "countdown 1 s, speaker");
    pump(4500);
    tl.window("speaker_end", "beeps", t + 0.95, 2.6, 19, 21);
    t = StartOneSecondCountdown(tl, false, true, "countdown 1 s, sound card");
    pump(4000);
    tl.window("card_wav", "loud", t + 1.25, 1.0);
    tl.mark("done");

    if (!tl.save(windowsPath))
        return failure("cannot write the windows file");
    const bool traced = std::any_of(g_soundTraces.begin(), g_soundTraces.end(),
                                    [](const QString& t) { return t.contains(u"sound server"); });
    if (!traced)
        return failure("no trace under tocalis.platform.sound said the sound server was away");
    std::fflush(stdout);
    std::_Exit(0);
}

int Run(const char* diskDir, const char* windowsPath, std::int64_t recStartNs, int argc,
        char** argv)
{
    QApplication app(argc, argv);
    Timeline tl(recStartNs);
    int bells = 0;
    const platform::ScopedBellHook bell([&bells] { ++bells; });
    int boxes = 0;
    const platform::ScopedMessageBoxHook boxHook([&boxes](const platform::MessageBoxRecord& r) {
        std::printf("box: %s\n", qPrintable(r.text));
        ++boxes;
        return int(platform::mrOk);
    });
    QTemporaryDir settings;
    if (const int rc = ShowWindow(diskDir, settings))
        return rc;

    const double lead = tl.mark("window shown");
    tl.window("lead_in", "silent", 0.3, std::max(0.1, lead - 0.4));
    pump(800);

    // Speaker only: the start beep, then at the end one beep and twenty more.
    double t = StartOneSecondCountdown(tl, true, false, "countdown 1 s, speaker");
    pump(4500);
    tl.window("speaker_start", "beeps", t - 0.05, 0.6, 1, 1);
    tl.window("speaker_end", "beeps", t + 0.95, 2.6, 19, 21);
    tl.window("speaker_over", "silent", t + 3.8, 0.6);

    // Sound card only: the start and end beeps, and MINUT.WAV after the end.
    t = StartOneSecondCountdown(tl, false, true, "countdown 1 s, sound card");
    pump(4000);
    tl.window("card_start", "beeps", t - 0.05, 0.6, 1, 1);
    tl.window("card_wav", "loud", t + 1.25, 1.0);
    tl.window("card_over", "silent", t + 3.2, 0.6);

    // Neither: only the end beep that every countdown end gives.
    t = StartOneSecondCountdown(tl, false, false, "countdown 1 s, no output chosen");
    pump(3000);
    tl.window("none_end", "beeps", t + 0.95, 0.6, 1, 1);
    tl.window("none_after", "silent", t + 1.7, 1.0);

    // A split taken with Space: the split's own beep is heard, although Space also silences.
    QTest::mouseClick(SDIAppForm->ChronoBtn, Qt::LeftButton);
    SDIAppForm->chrono->SonHP = false;
    SDIAppForm->chrono->SonSB = false;
    pump(600);
    t = tl.mark("stopwatch started with Enter");
    PressKey(Qt::Key_Return);
    pump(1000);
    const double space = tl.mark("Space: a split");
    PressKey(Qt::Key_Space);
    pump(1000);
    if (SDIAppForm->chrono->NbTempsInter != 1)
        return failure("Space did not record the split");
    tl.window("split_start", "beeps", t - 0.05, 0.6, 1, 1);
    tl.window("split_space", "beeps", space - 0.05, 0.6, 1, 1);
    tl.window("split_after", "silent", space + 0.6, 0.35);
    PressKey(Qt::Key_Return);  // stops the stopwatch, a beep
    QTest::mouseClick(SDIAppForm->AZeroBtn, Qt::LeftButton);
    pump(800);

    // A continuous speaker ring ends within one beep of the command that ends it: the
    // countdown stopped while it repeats, then the stopwatch chosen while it rings.
    t = StartRingingCountdown(tl, true, "countdown 1 s repeating, continuous speaker ring");
    pump(2500);
    double end = tl.mark("Start/Stop: ReboursStop");
    QTest::mouseClick(SDIAppForm->StartStopBtn, Qt::LeftButton);
    pump(1800);
    if (SDIAppForm->chrono->Mode != Tmode::MREboursStop)
        return failure("Start/Stop did not stop the countdown");
    // 200 ms of ring hold three beeps; a ring that lagged would hold two.
    tl.window("ring_repeating", "beeps", t + 1.3, 0.6, 8, 10);
    // The beep being heard ends, then the stop's own beep; after that, silence.
    tl.window("ring_rebours_stop", "beeps", end - 0.05, 0.4, 1, 4);
    tl.window("ring_rebours_after", "silent", end + 0.35, 1.3);

    t = StartRingingCountdown(tl, false, "countdown 1 s, continuous speaker ring");
    pump(2600);
    end = tl.mark("Chrono: ModeChrono");
    QTest::mouseClick(SDIAppForm->ChronoBtn, Qt::LeftButton);
    pump(1800);
    tl.window("ring_chrono", "beeps", end - 0.05, 0.4, 0, 3);
    tl.window("ring_chrono_after", "silent", end + 0.35, 1.3);
    SDIAppForm->chrono->SonContinu = false;
    SDIAppForm->chrono->RepetMinut = false;

    // The alarm, on the sound card, set two whole seconds ahead through its own fields.
    QTest::mouseClick(SDIAppForm->ChronoBtn, Qt::LeftButton);
    SDIAppForm->chrono->SonHP = false;
    SDIAppForm->chrono->SonSB = true;
    // Away from midnight, which no time of day reaches, and from a change of the zone's
    // offset, which moves the time of day: the alarm and the seconds around it in one day
    // and one offset.
    const auto clearOfChanges = [] {
        const QDateTime at = QDateTime::currentDateTime();
        const QDateTime later = at.addSecs(8);
        return later.date() == at.date() && later.offsetFromUtc() == at.offsetFromUtc();
    };
    for (int waited = 0; !clearOfChanges() && waited < 30; ++waited)
        pump(500);
    if (!clearOfChanges())
        return failure("the time of day never came clear of midnight and of an offset change");
    const platform::TDateTime now = platform::CurrentClock().TimeOfDay();
    const double ring = std::ceil(now * 86400.0) + 2.0;
    SDIAppForm->chrono->TAlarm = ring / 86400.0;
    SDIAppForm->chrono->ActiveAlarm = true;
    t = tl.mark("alarm set") + (ring - now * 86400.0);
    pump(int((ring - now * 86400.0) * 1000) + 3000);
    tl.window("alarm_before", "silent", t - 1.2, 0.9);
    tl.window("alarm_rings", "loud", t + 0.3, 1.2);
    SDIAppForm->chrono->ActiveAlarm = false;
    SDIAppForm->chrono->StopSon();
    tl.mark("done");
    pump(300);

    if (!tl.save(windowsPath))
        return failure("cannot write the windows file");
    if (bells > 0)
        return failure("beeps fell back to the bell although a sound output is there");
    if (boxes > 0)
        return failure("a message box came up");
    std::fflush(stdout);
    std::_Exit(0);  // the window's close question is not this test's business
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "run")
        return Run(argv[2], argv[3], std::stoll(argv[4]), argc, argv);
    if (argc == 5 && std::string(argv[1]) == "restart")
        return Restart(argv[2], argv[3], std::stoll(argv[4]), argc, argv);
    std::fprintf(stderr, "usage: window_driver run|restart <disk dir> <windows file> "
                         "<recording start ns>\n");
    return 2;
}
