// The real TOCALIS.EXE against a sound server that stops answering, run by playback.sh while
// its null sink is recorded: the server stopped where it stands (SIGSTOP: it still accepts
// connections, and answers nothing) during a ring on the sound card and before one, then let
// go on. Throughout, the window keeps its caption going; a ring that cannot start on the card
// falls back to the beeps; once the server goes on, the ring is heard again; and the program
// quits promptly with its settings written, by SIGTERM and by its own close, while the server
// is stopped under a ring.
//
//   program_driver frozen <disk dir> <windows file> <recording start, ns since the epoch>
//
// Exit 77 where the private X display cannot be had for want of its tools.
#include "tests/playback/program.h"
#include "tests/playback/timeline.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

using playback::Program;
using playback::pump;
using playback::Server;
using playback::Timeline;

// A caption shows the time to the second. The window may wait half a second for the server
// at a ring; the rest is room for a loaded machine. A window held by the server, as it was,
// kept one caption for 30 s.
constexpr qint64 kLongestCaptionMs = 3000;
// The program's own wait at its end is the tail of its last beep (1.5 s); the rest is room
// for a loaded machine. A program whose sound waited on the server never ended.
constexpr int kQuitMs = 10000;

QStringList g_problems;

void Check(bool ok, const QString& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", qPrintable(what));
    std::fflush(stdout);
    if (!ok)
        g_problems << what;
}

void CheckCaption(const Program& p, const char* while_)
{
    const qint64 ms = p.LongestCaptionMs();
    Check(ms <= kLongestCaptionMs,
          QStringLiteral("the caption went on while %1 (one lasted %2 ms)").arg(while_).arg(ms));
}

// A ring on the card under way, the server stopped: the program asked to quit.
void QuitUnderAFrozenRing(Timeline& tl, Program& p, bool bySignal)
{
    const char* how = bySignal ? "SIGTERM" : "its close";
    p.StartOneSecondCountdown();
    pump(2000);
    tl.mark(bySignal ? "the server stopped under a ring; SIGTERM"
                     : "the server stopped under a ring; Quitter, OK");
    Server("freeze");
    pump(500);  // the sound's thread is waiting on the server by now
    const qint64 ms = p.Quit(bySignal, kQuitMs);
    Server("thaw");
    Check(ms != Program::kNoQuestion, QStringLiteral("%1: the close asked its question").arg(how));
    Check(ms >= 0, QStringLiteral("%1 ended the program within %2 ms (it took %3 ms)")
                       .arg(how)
                       .arg(kQuitMs)
                       .arg(ms));
    Check(p.ExitedCleanly(), QStringLiteral("%1: a clean exit").arg(how));
    Check(p.Settings().contains("RepetMinuterie=0"),
          QStringLiteral("%1: the settings were written").arg(how));
}

int Frozen(const char* diskDir, const char* windowsPath, std::int64_t recStartNs, int argc,
           char** argv)
{
    namespace xsession = testing_support::xsession;
    if (!xsession::Start({{1280, 1024}, false}))
        return xsession::ToolMissing() ? 77 : playback::failure("the X display did not start");
    QCoreApplication app(argc, argv);
    Timeline tl(recStartNs);
    const QString disk = QString::fromLocal8Bit(diskDir);
    // The sound server's address and the rest of playback.sh's private set-up are inherited.
    const QProcessEnvironment none;
    Program p;
    if (const QString why = p.Start(disk, none); !why.isEmpty())
        return playback::failure(qPrintable(why));
    pump(2000);  // after its first paint, the program counts the outputs

    // The server stopped while the card rings: the ring goes quiet, and comes back once the
    // server goes on (its stream given up, and opened again).
    double t = tl.mark("countdown 1 s, the card rings until silenced");
    p.StartOneSecondCountdown();
    pump(2500);
    tl.window("card_rings", "loud", t + 1.5, 0.8);
    tl.mark("the server stopped during the ring");
    Server("freeze");
    p.WatchCaption();
    pump(3500);
    CheckCaption(p, "the server was stopped during a ring");
    double thawed = tl.mark("the server goes on");
    Server("thaw");
    pump(4000);
    tl.window("card_rings_again", "loud", thawed + 2.2, 1.5);
    double space = tl.mark("Space");
    p.Silence();
    pump(1500);
    tl.window("card_silenced", "silent", space + 0.5, 0.8);

    // The server stopped before a ring: the card cannot start, the speaker rings instead (on
    // the bell while the server is stopped), and its beeps are heard once the server goes on.
    // Stopped for longer than a caption may last: a window waiting on it would show it.
    tl.mark("the server stopped; countdown 1 s");
    Server("freeze");
    p.WatchCaption();
    p.StartOneSecondCountdown();
    pump(5000);
    CheckCaption(p, "a ring found the server stopped");
    thawed = tl.mark("the server goes on");
    Server("thaw");
    pump(3000);
    tl.window("beeps_after_thaw", "beeps", thawed + 1.5, 1.0, 5, 20);
    space = tl.mark("Space");
    p.Silence();
    pump(1500);
    tl.window("beeps_silenced", "silent", space + 0.5, 0.8);

    // The next sound finds the server again on the card.
    t = tl.mark("countdown 1 s, the card again");
    p.StartOneSecondCountdown();
    pump(2500);
    tl.window("card_next_ring", "loud", t + 1.5, 0.8);
    p.Silence();
    pump(500);

    const QString traces = p.Traces();
    std::printf("--- the program's traces\n%s---\n", qPrintable(traces));
    Check(traces.contains(u"the sound server is away (Son: took nothing"),
          "a trace said the stream under the ring was given up");
    Check(traces.contains(u"no answer within 500 ms"), "a trace said the server did not answer");
    Check(traces.contains(u"MINUT.WAV is not played: the sound server did not take it"),
          "a trace said the ring's sound was not played, and why");
    Check(traces.contains(u"Minut.wav") && traces.contains(u"the speaker rings instead"),
          "a trace said the speaker rang instead");
    Check(traces.contains(u"the sound server is back"), "a trace said the server was back");

    QuitUnderAFrozenRing(tl, p, true);
    Program q;
    if (const QString why = q.Start(disk, none); !why.isEmpty())
        return playback::failure(qPrintable(why));
    pump(2000);
    QuitUnderAFrozenRing(tl, q, false);
    tl.mark("done");

    if (!tl.save(windowsPath))
        return playback::failure("cannot write the windows file");
    if (!g_problems.isEmpty())
        return playback::failure(qPrintable(g_problems.join(QStringLiteral("; "))));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "frozen")
        return Frozen(argv[2], argv[3], std::stoll(argv[4]), argc, argv);
    std::fprintf(stderr,
                 "usage: program_driver frozen <disk dir> <windows file> "
                 "<recording start ns>\n");
    return 2;
}
