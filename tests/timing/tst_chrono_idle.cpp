// The stopped component lets its timer sleep; nothing seen or heard may change for it. Each
// scenario runs twice on the injected clock: once ticked every hundredth, as a timer that
// never sleeps would, and once on the timer's own schedule (Deliver), where a stopped
// component asks for the next tick at the next instant anything can change. The owner's
// view (the caption it builds on every tick, the display, the mode) and every beep heard
// must be the same, hundredth for hundredth; and the sleeping run must tick about once a
// second while stopped.
#include "platform/sound/library.h"
#include "platform/time/timevalue.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "tests/support/testchrono.h"

#include <QTest>
#include <functional>
#include <vector>

using testing_support::CountingBeep;
using testing_support::FakeClock;
using testing_support::Hms;
using testing_support::TestChrono;

namespace {

constexpr long long kJour = 739185;  // Saturday 26 October 2024

platform::TDateTime At(long long cs) { return platform::CentisecondsToTime(cs); }

// Something the user does at a hundredth of the day (just after that hundredth's tick).
struct Action {
    long long cs;
    std::function<void(TestChrono&)> act;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Action>)
Q_DECLARE_METATYPE(std::function<void(TestChrono&)>)

namespace {

struct Run {
    QStringList seen;  // what changed for the owner and when
    std::vector<CountingBeep::Heard> heard;
    long long ticks = 0;
    long long stoppedTicks = 0;  // ticks that began stopped, with no action since the last
};

bool Stopped(Tmode m)
{
    return m == Tmode::MChronoStop || m == Tmode::MChronoCumul || m == Tmode::MREboursStop;
}

// From `startCs` to `endCs` (times of day on kJour, may pass midnight). `sleeping` follows
// the timer's schedule; otherwise a tick every hundredth.
Run Play(long long startCs, long long endCs, std::vector<Action> actions, bool sleeping)
{
    FakeClock clock(kJour, startCs);
    CountingBeep beeps;
    TestChrono chrono;
    chrono.SonHP = true;
    Run run;
    QString lastCaption, lastDisplay;
    Tmode lastMode = chrono.Mode;
    const auto note = [&](const QString& what) {
        run.seen << QStringLiteral("%1 %2").arg(clock.wallCs - kJour * 8640000).arg(what);
    };
    // The owner's handler, as the main window's: the display fields and the caption.
    chrono.SetOnTimer([&](QObject*) {
        const QString display = chrono.Heure + chrono.Min + chrono.Sec + chrono.CSec;
        const QString caption =
            chrono.JDate + u' ' + platform::TimeToStr(platform::CurrentClock().TimeOfDay());
        if (display != lastDisplay)
            note(QStringLiteral("display ") + (lastDisplay = display));
        if (caption != lastCaption)
            note(QStringLiteral("caption") + (lastCaption = caption));
    });
    chrono.SetInterval(1);

    const long long total = endCs - startCs;
    size_t next = 0;
    bool acted = true;
    for (long long done = 0; done < total;) {
        const bool stopped = Stopped(chrono.Mode);
        chrono.Deliver();
        ++run.ticks;
        if (stopped && !acted)
            ++run.stoppedTicks;
        acted = false;
        if (chrono.Mode != lastMode)
            note(QStringLiteral("mode %1").arg(int(lastMode = chrono.Mode)));
        // The wait the timer was given, in hundredths; a wait ends early at an action,
        // which is input: the timer ticks once again after it.
        long long step = 1;
        if (sleeping && chrono.WaitMs() >= 0)
            step = chrono.WaitMs() / 10;
        if (next < actions.size() && actions[next].cs - startCs < done + step)
            step = std::max(1LL, actions[next].cs - startCs - done + 1);
        clock.Advance(step);
        done += step;
        while (next < actions.size() && actions[next].cs - startCs < done) {
            actions[next++].act(chrono);
            acted = true;
        }
        chrono.WakeIfChanged();  // the loop, before it waits again
    }
    run.heard = beeps.HeardBeeps();
    return run;
}

void CompareRuns(const Run& slept, const Run& ticked)
{
    for (qsizetype i = 0; i < std::min(slept.seen.size(), ticked.seen.size()); ++i)
        if (slept.seen[i] != ticked.seen[i])
            QFAIL(qPrintable(QStringLiteral("sleeping: \"%1\", ticking: \"%2\"")
                                 .arg(slept.seen[i], ticked.seen[i])));
    QCOMPARE(slept.seen.size(), ticked.seen.size());
    QCOMPARE(slept.heard.size(), ticked.heard.size());
    for (size_t i = 0; i < slept.heard.size(); ++i) {
        QCOMPARE(slept.heard[i].startMs, ticked.heard[i].startMs);
        QCOMPARE(slept.heard[i].kind, ticked.heard[i].kind);
    }
}

Action Do(long long cs, std::function<void(TestChrono&)> act) { return {cs, std::move(act)}; }

}  // namespace

class TstChronoIdle : public QObject {
    Q_OBJECT
private slots:

    void sameAsTickingEveryHundredth_data()
    {
        QTest::addColumn<long long>("start");
        QTest::addColumn<long long>("end");
        QTest::addColumn<std::vector<Action>>("actions");
        QTest::addColumn<long long>("seconds");  // of the run spent stopped, about

        const auto alarm = [](long long cs, bool on = true) {
            return [=](TestChrono& c) {
                c.TAlarm = At(cs);
                c.ActiveAlarm = on;
            };
        };
        QTest::addRow("stopped across midnight: the caption every second, the date at midnight")
            << Hms(23, 59, 50) << Hms(24, 0, 10) << std::vector<Action>{} << 20LL;
        QTest::addRow("an alarm rings on its first hundredth")
            << Hms(7, 0, 0) << Hms(7, 1, 0)
            << std::vector<Action>{Do(Hms(7, 0, 3, 37), alarm(Hms(7, 0, 20)))} << 60LL;
        QTest::addRow("an alarm set between two hundredths of a second")
            << Hms(7, 0, 0) << Hms(7, 0, 30)
            << std::vector<Action>{Do(Hms(7, 0, 1), alarm(Hms(7, 0, 12, 37)))} << 30LL;
        QTest::addRow("switched on inside its window, it rings at once")
            << Hms(7, 0, 0) << Hms(7, 0, 30)
            << std::vector<Action>{Do(Hms(7, 0, 13, 41), alarm(Hms(7, 0, 10)))} << 30LL;
        // Its window ended at 08.64 s: a new time that puts the clock inside the new window
        // rings at once, as the end of the first window armed the alarm again.
        QTest::addRow("moved just after its window ended")
            << Hms(7, 0, 0) << Hms(7, 0, 30)
            << std::vector<Action>{Do(Hms(7, 0, 1), alarm(Hms(7, 0, 5))),
                                   Do(Hms(7, 0, 13, 70), alarm(Hms(7, 0, 10)))}
            << 30LL;
        QTest::addRow("switched off and on again inside its window")
            << Hms(7, 0, 0) << Hms(7, 0, 30)
            << std::vector<Action>{Do(Hms(7, 0, 1), alarm(Hms(7, 0, 5))),
                                   Do(Hms(7, 0, 6, 3), alarm(Hms(7, 0, 5), false)),
                                   Do(Hms(7, 0, 7, 99), alarm(Hms(7, 0, 5)))}
            << 30LL;
        QTest::addRow("an alarm at 23:59:55 and midnight")
            << Hms(23, 59, 40) << Hms(24, 0, 20)
            << std::vector<Action>{Do(Hms(23, 59, 41), alarm(Hms(23, 59, 55)))} << 40LL;
        QTest::addRow("a start reads the clock at the press, a stop shows its time")
            << Hms(9, 0, 0) << Hms(9, 0, 30)
            << std::vector<Action>{Do(Hms(9, 0, 2, 55), [](TestChrono& c) { c.StartStop(); }),
                                   Do(Hms(9, 0, 4, 10), [](TestChrono& c) { c.ChronoTInter(); }),
                                   Do(Hms(9, 0, 6, 3), [](TestChrono& c) { c.StartStop(); }),
                                   Do(Hms(9, 0, 9, 51), [](TestChrono& c) { c.StartStop(); }),
                                   Do(Hms(9, 0, 11, 7), [](TestChrono& c) { c.StartStop(); }),
                                   Do(Hms(9, 0, 20, 0), [](TestChrono& c) { c.ChronoAZero(); })}
            << 20LL;
        QTest::addRow("a countdown ends on time and rings; its length shows once stopped")
            << Hms(9, 0, 0) << Hms(9, 0, 30)
            << std::vector<Action>{Do(Hms(9, 0, 1, 50),
                                      [](TestChrono& c) {
                                          c.ChronoAZero();
                                          c.ModeRebours();
                                          c.TRebours = At(Hms(0, 0, 3));
                                      }),
                                   Do(Hms(9, 0, 2, 23), [](TestChrono& c) { c.StartStop(); }),
                                   Do(Hms(9, 0, 12, 0), [](TestChrono& c) { c.StartStop(); }),
                                   Do(Hms(9, 0, 12, 40), [](TestChrono& c) { c.StartStop(); })}
            << 25LL;
        QTest::addRow("the clock mode shows every hundredth")
            << Hms(9, 0, 0) << Hms(9, 0, 5)
            << std::vector<Action>{Do(Hms(9, 0, 1), [](TestChrono& c) { c.ModeHeure(); }),
                                   Do(Hms(9, 0, 3), [](TestChrono& c) { c.ModeChrono(); })}
            << 3LL;
    }

    void sameAsTickingEveryHundredth()
    {
        QFETCH(long long, start);
        QFETCH(long long, end);
        QFETCH(std::vector<Action>, actions);
        QFETCH(long long, seconds);
        const Run ticked = Play(start, end, actions, false);
        const Run slept = Play(start, end, actions, true);
        CompareRuns(slept, ticked);
        QVERIFY(!ticked.seen.isEmpty());
        // Stopped, about one tick a second, a few more at the alarm window's edges and
        // after a stop; a hundred a second would be the timer never sleeping.
        QVERIFY2(slept.stoppedTicks <= seconds + 8,
                 qPrintable(QStringLiteral("%1 ticks while stopped").arg(slept.stoppedTicks)));
        QVERIFY(slept.stoppedTicks >= seconds / 2);
    }

    // Every command, and every property the tick reads, may change what is shown: the
    // timer ticks at once when the loop is next about to wait, from a stop with a time kept.
    // None has to say so; what changes nothing wakes nothing.
    void commandsWakeTheTimer_data()
    {
        QTest::addColumn<std::function<void(TestChrono&)>>("command");
        QTest::addColumn<bool>("wakes");
        QTest::addRow("the alarm switched off again: no change")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.ActiveAlarm = false; })
            << false;
        QTest::addRow("the alarm switched on")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.ActiveAlarm = true; })
            << true;
        QTest::addRow("the countdown's length written")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.TRebours = 0.25; }) << true;
        QTest::addRow("the owner's view hidden")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.EnVue = false; }) << true;
        QTest::addRow("start") << std::function<void(TestChrono&)>([](TestChrono& c) {
            c.StartStop();
        }) << true;
        QTest::addRow("zero") << std::function<void(TestChrono&)>([](TestChrono& c) {
            c.ChronoAZero();
        }) << true;
        QTest::addRow("split") << std::function<void(TestChrono&)>([](TestChrono& c) {
            c.ChronoTInter();
        }) << true;
        QTest::addRow("stop") << std::function<void(TestChrono&)>([](TestChrono& c) {
            c.ChronoStop();
        }) << true;
        QTest::addRow("countdown")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.ModeRebours(); }) << true;
        QTest::addRow("countdown start")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.ReboursStart(); }) << true;
        QTest::addRow("countdown stop")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.ReboursStop(); }) << true;
        QTest::addRow("clock") << std::function<void(TestChrono&)>([](TestChrono& c) {
            c.ModeHeure();
        }) << true;
        QTest::addRow("stopwatch")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.ModeChrono(); }) << true;
    }
    void commandsWakeTheTimer()
    {
        QFETCH(std::function<void(TestChrono&)>, command);
        QFETCH(bool, wakes);
        FakeClock clock(kJour, Hms(10, 0, 0, 37));
        CountingBeep beeps;
        TestChrono chrono;
        chrono.SetOnTimer([](QObject*) {});
        chrono.StartStop();
        clock.Advance(50);
        chrono.StartStop();
        chrono.Deliver();  // the owner is shown the first texts at the next period
        QCOMPARE(chrono.WaitMs(), -1);
        clock.Advance(1);
        chrono.Deliver();
        QCOMPARE(chrono.WaitMs(), 120);  // until 10:00:01
        chrono.WakeIfChanged();
        QCOMPARE(chrono.WaitMs(), 120);  // nothing changed
        command(chrono);
        chrono.WakeIfChanged();
        QCOMPARE(chrono.WaitMs(), wakes ? -1 : 120);
    }

    // Out of sight, only what must be heard has a tick: a countdown's end, the alarm's
    // window (and one a minute while the alarm is on, for a step of the clock); a running
    // stopwatch none. Back in sight, it ticks at once and at its period again.
    void outOfSightTicksOnlyForWhatIsHeard_data()
    {
        QTest::addColumn<std::function<void(TestChrono&)>>("setUp");
        QTest::addColumn<long long>("wait");  // ms
        QTest::addRow("a running stopwatch")
            << std::function<void(TestChrono&)>([](TestChrono& c) { c.StartStop(); })
            << platform::TTimer::kNoTimeLimit;
        QTest::addRow("stopped, the alarm off")
            << std::function<void(TestChrono&)>([](TestChrono&) {})
            << platform::TTimer::kNoTimeLimit;
        QTest::addRow("stopped, the alarm in 20 s")
            << std::function<void(TestChrono&)>([](TestChrono& c) {
                   c.TAlarm = At(Hms(10, 0, 20));
                   c.ActiveAlarm = true;
               })
            << 20000LL;
        QTest::addRow("stopped, the alarm in an hour")
            << std::function<void(TestChrono&)>([](TestChrono& c) {
                   c.TAlarm = At(Hms(11, 0, 0));
                   c.ActiveAlarm = true;
               })
            << 60000LL;
        QTest::addRow("a countdown of 5 s, the alarm in 20 s")
            << std::function<void(TestChrono&)>([](TestChrono& c) {
                   c.ModeRebours();
                   c.TRebours = At(Hms(0, 0, 5));
                   c.StartStop();
                   c.TAlarm = At(Hms(10, 0, 20));
                   c.ActiveAlarm = true;
               })
            << 5000LL;
    }
    void outOfSightTicksOnlyForWhatIsHeard()
    {
        QFETCH(std::function<void(TestChrono&)>, setUp);
        QFETCH(long long, wait);
        FakeClock clock(kJour, Hms(10, 0, 0, 0));
        CountingBeep beeps;
        TestChrono chrono;
        chrono.SonHP = true;
        chrono.SetOnTimer([](QObject*) {});
        setUp(chrono);
        chrono.Deliver();
        chrono.EnVue = false;
        chrono.WakeIfChanged();
        QCOMPARE(chrono.WaitMs(), -1);  // a tick at once says how long it may sleep
        chrono.Deliver();
        QCOMPARE(chrono.WaitMs(), wait);
        if (chrono.Mode == Tmode::MReboursStart) {
            // Its end is on time: one hundredth early it would find some left.
            clock.Advance(wait / 10 - 1);
            chrono.Deliver();
            QCOMPARE(chrono.Mode, Tmode::MReboursStart);
            QCOMPARE(chrono.WaitMs(), -1);  // its last hundredth at the period
            clock.Advance(1);
            const auto before = beeps.HeardBeeps().size();
            chrono.Deliver();
            QCOMPARE(chrono.Mode, Tmode::MREboursStop);
            QVERIFY(beeps.HeardBeeps().size() > before || beeps.Queued() > 0);
        }
        chrono.EnVue = true;
        chrono.WakeIfChanged();
        QCOMPARE(chrono.WaitMs(), -1);
    }

private:
    // No sound card: the rings are heard as beeps only.
    platform::ScopedLibrarySearchDirs search_{{QStringLiteral("/nonexistent")}};
};

QTEST_GUILESS_MAIN(TstChronoIdle)
#include "tst_chrono_idle.moc"
