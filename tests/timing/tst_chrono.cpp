// The timing component's commands, dispatch and tick, on the injected clock.
#include "platform/sound/library.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "tests/support/testchrono.h"
#include "timing/timetext.h"

#include <QTest>
#include <memory>

using testing_support::CountingBeep;
using testing_support::FakeClock;
using testing_support::Hms;
using testing_support::TestChrono;

// Makes Tmode a type that QVariant can hold, which QTest needs for the addColumn<Tmode> and
// QFETCH(Tmode, ...) of the data-driven tests below.
Q_DECLARE_METATYPE(Tmode)

namespace {

// One hundredth of a second as a fraction of a day: 86400 s times 100 is 8640000. The component's
// times are doubles in days, while the fake clock counts whole hundredths.
constexpr double kCs = 1.0 / 8640000.0;
// Seconds to days, the unit of TRebours, TAlarm and the split table: 90 s gives 90 / 86400, about
// 0.00104.
double Secs(double s) { return s / 86400.0; }
double AtCs(long long cs) { return static_cast<double>(cs) * kCs; }

// Joins the four display fields with no separators, two digits apiece: 6.23 s reads "00000623".
// Timer() fills these fields, so a check through Shown() needs a tick after the clock moves,
// whereas tempsStr() is already up to date after a stop.
QString Shown(const Tchrono1& c) { return c.Heure + c.Min + c.Sec + c.CSec; }

}  // namespace

// Drives a TestChrono by hand: a test moves the fake clock, runs a command or calls Timer() for
// one tick, then checks the mode, the display strings and the number of beeps. No event loop runs
// here, so time passes only where a test moves it and the beep timer does not fire by itself.
// QTest calls init() and cleanup() around every test and every data row, so no state carries over
// from one to the next.
class TstChrono : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Counts the beeps asked for. The `beeps` field is the running total; Take() returns the count
    // and starts it again from zero, which lets a test check one step at a time.
    std::unique_ptr<CountingBeep> beeps;
    // Declared after the clock and the beep double, so that even default destruction would end it
    // before them.
    std::unique_ptr<TestChrono> chrono;
    // Points the library search at a directory that does not exist, so the multimedia library is
    // not found even on a machine that has it. That is what makes SBDispo false in initialState().
    const platform::ScopedLibrarySearchDirs noSoundCard{{QStringLiteral("/nonexistent")}};

private slots:

    void init()
    {
        // Day number 738000 at 10:00:00. Tests that give AdvanceTo() an earlier time of day
        // therefore land on the following day.
        clock = std::make_unique<FakeClock>(738000, Hms(10, 0, 0));
        beeps = std::make_unique<CountingBeep>();
        // Created last, once the fake clock and the beep double are in place for it to use.
        chrono = std::make_unique<TestChrono>();
    }
    void cleanup()
    {
        // The reverse of the order in init(), so that the component does not outlive the clock and
        // beep double it was created on.
        chrono.reset();
        beeps.reset();
        clock.reset();
    }

    void initialState()
    {
        QCOMPARE(chrono->Interval(), 1u);
        QVERIFY(chrono->Enabled());
        QVERIFY(chrono->AZero);
        QCOMPARE(chrono->Mode, Tmode::MChronoStop);
        QCOMPARE(chrono->TRebours, 12.0);
        QVERIFY(!chrono->SonHP);
        QVERIFY(!chrono->SonSB && !chrono->SonContinu && !chrono->ActiveAlarm &&
                !chrono->RepetMinut);
        QVERIFY(!chrono->SBDispo);  // no multimedia library here
        QCOMPARE(int(chrono->NbTempsInter), 0);
        QCOMPARE(int(chrono->NbRepet), 0);
        QVERIFY(chrono->Heure.isEmpty() && chrono->tempsStr().isEmpty());
        // No handler yet: the component does not tick by itself, nor does its beep timer.
        QVERIFY(!chrono->IsTicking());
        QVERIFY(chrono->TimerBip->Enabled());
        QVERIFY(!chrono->TimerBip->IsTicking());
        QCOMPARE(beeps->beeps, 0);
    }

    void ticksOnceAHandlerIsSet()
    {
        // An empty handler is enough. Ticking needs three things together: a handler, Enabled()
        // and an interval other than zero.
        chrono->SetOnTimer([](QObject*) {});
        QVERIFY(chrono->IsTicking());
        chrono->SetEnabled(false);
        QVERIFY(!chrono->IsTicking());
        // Enabled again first, so that the zero interval alone accounts for the stop checked next.
        chrono->SetEnabled(true);
        chrono->SetInterval(0);
        QVERIFY(!chrono->IsTicking());
    }

    void primitiveCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<Tmode>("from");
        QTest::addColumn<Tmode>("after");
        QTest::addColumn<int>("nbBeeps");
        QTest::addColumn<bool>("bipTimerStops");
        // Each primitive acts whatever the mode it is called in.
        QTest::addRow("ChronoStart")
            << "ChronoStart" << Tmode::MHeure << Tmode::MChronoStart << 1 << false;
        // A stop leads to MChronoCumul, not MChronoStop: the time run so far is held and the next
        // start adds to it. Only zeroing or ModeChrono leads to MChronoStop in this table.
        QTest::addRow("ChronoStop")
            << "ChronoStop" << Tmode::MREboursStop << Tmode::MChronoCumul << 1 << false;
        QTest::addRow("ChronoTInter")
            << "ChronoTInter" << Tmode::MChronoStop << Tmode::MChronoStart << 1 << false;
        QTest::addRow("ChronoAZero")
            << "ChronoAZero" << Tmode::MReboursStart << Tmode::MChronoStop << 1 << false;
        QTest::addRow("ReboursStart")
            << "ReboursStart" << Tmode::MChronoStart << Tmode::MReboursStart << 1 << false;
        // Ends the ring, unlike ReboursStart above it: starting a countdown leaves a running ring
        // alone.
        QTest::addRow("ReboursStop")
            << "ReboursStop" << Tmode::MReboursStart << Tmode::MREboursStop << 1 << true;
        QTest::addRow("ModeHeure")
            << "ModeHeure" << Tmode::MChronoStart << Tmode::MHeure << 0 << true;
        QTest::addRow("ModeChrono")
            << "ModeChrono" << Tmode::MReboursStart << Tmode::MChronoStop << 0 << true;
        // The one mode change that leaves the ring running; ModeHeure and ModeChrono stop its
        // timer.
        QTest::addRow("ModeRebours")
            << "ModeRebours" << Tmode::MChronoCumul << Tmode::MREboursStop << 0 << false;
    }
    void primitiveCommands()
    {
        QFETCH(QString, command);
        QFETCH(Tmode, from);
        QFETCH(Tmode, after);
        QFETCH(int, nbBeeps);
        QFETCH(bool, bipTimerStops);
        // Set directly rather than reached by commands, so a row can start from a mode the command
        // is not normally called in, such as ChronoStop in a stopped countdown.
        chrono->Mode = from;
        // Has SonneHP() start the beep timer instead of queueing a single ring, which gives the
        // bipTimerStops column something to stop.
        chrono->SonContinu = true;
        chrono->SonneHP();  // continuous speaker ring running
        QVERIFY(chrono->TimerBip->IsTicking());
        // A starting value that tells the three outcomes apart: counted up (5), cleared (0) or
        // left alone (4).
        chrono->NbRepet = 4;
        // Maps the row's name to the method to call. at() throws on a name that is missing here,
        // so a new row also needs an entry in this map.
        const std::map<QString, void (Tchrono1::*)()> commands = {
            {"ChronoStart", &Tchrono1::ChronoStart},   {"ChronoStop", &Tchrono1::ChronoStop},
            {"ChronoTInter", &Tchrono1::ChronoTInter}, {"ChronoAZero", &Tchrono1::ChronoAZero},
            {"ReboursStart", &Tchrono1::ReboursStart}, {"ReboursStop", &Tchrono1::ReboursStop},
            {"ModeHeure", &Tchrono1::ModeHeure},       {"ModeChrono", &Tchrono1::ModeChrono},
            {"ModeRebours", &Tchrono1::ModeRebours}};
        (chrono.get()->*commands.at(command))();
        QCOMPARE(chrono->Mode, after);
        // Nothing was taken since the ring started, so the rows that expect 0 also show that
        // starting a continuous ring makes no beep by itself; its beeps come from the timer.
        QCOMPARE(beeps->beeps, nbBeeps);
        QCOMPARE(chrono->TimerBip->Enabled(), !bipTimerStops);
        QCOMPARE(chrono->TimerBip->IsTicking(), !bipTimerStops);
        // Only ReboursStart counts a run, 4 + 1 = 5. ReboursStop and ModeRebours clear the count,
        // and the other commands keep the 4.
        const int repet = command == "ReboursStart"                                ? 5
                          : (command == "ReboursStop" || command == "ModeRebours") ? 0
                                                                                   : 4;
        QCOMPARE(int(chrono->NbRepet), repet);
    }

    // The two keys as each mode sees them. Both results start from `mode`; the second does not
    // follow on from the first.
    void dispatch_data()
    {
        QTest::addColumn<Tmode>("mode");
        QTest::addColumn<Tmode>("afterStartStop");
        QTest::addColumn<Tmode>("afterTInterAZero");
        QTest::addColumn<int>("startStopBeeps");
        QTest::addColumn<int>("tinterBeeps");
        // At zero already, so the split/zero key does nothing and makes no beep.
        QTest::addRow("MChronoStop")
            << Tmode::MChronoStop << Tmode::MChronoStart << Tmode::MChronoStop << 1 << 0;
        // Running: start/stop holds the time, while the split/zero key takes a split and the
        // stopwatch runs on.
        QTest::addRow("MChronoStart")
            << Tmode::MChronoStart << Tmode::MChronoCumul << Tmode::MChronoStart << 1 << 1;
        // Stopped with time on it: start/stop resumes, while the split/zero key zeroes it and so
        // ends in MChronoStop.
        QTest::addRow("MChronoCumul")
            << Tmode::MChronoCumul << Tmode::MChronoStart << Tmode::MChronoStop << 1 << 1;
        // The clock display ignores both keys, without a beep.
        QTest::addRow("MHeure") << Tmode::MHeure << Tmode::MHeure << Tmode::MHeure << 0 << 0;
        // In the countdown modes only start/stop acts; the split/zero key changes nothing, running
        // or not.
        QTest::addRow("MREboursStop")
            << Tmode::MREboursStop << Tmode::MReboursStart << Tmode::MREboursStop << 1 << 0;
        QTest::addRow("MReboursStart")
            << Tmode::MReboursStart << Tmode::MREboursStop << Tmode::MReboursStart << 1 << 0;
    }
    void dispatch()
    {
        QFETCH(Tmode, mode);
        QFETCH(Tmode, afterStartStop);
        QFETCH(Tmode, afterTInterAZero);
        QFETCH(int, startStopBeeps);
        QFETCH(int, tinterBeeps);
        chrono->Mode = mode;
        chrono->StartStop();
        QCOMPARE(chrono->Mode, afterStartStop);
        QCOMPARE(beeps->Take(), startStopBeeps);
        // StartStop() may have changed the mode, so it is put back before the second key is tried.
        chrono->Mode = mode;
        // Read after StartStop(), because a stop records a time too. In the MChronoStart row the
        // stop makes the count 1 and the split then makes it 2.
        const int splits = chrono->NbTempsInter;
        chrono->TInterAZero();
        QCOMPARE(chrono->Mode, afterTInterAZero);
        QCOMPARE(beeps->Take(), tinterBeeps);
        if (mode == Tmode::MChronoStart)
            QCOMPARE(int(chrono->NbTempsInter), splits + 1);
    }

    void stopAndResumeMovesTheStart()
    {
        clock->AdvanceTo(Hms(10, 0, 0));
        chrono->StartStop();
        QCOMPARE(chrono->TDebut, AtCs(Hms(10, 0, 0)));
        clock->AdvanceTo(Hms(10, 0, 5));
        chrono->StartStop();
        QCOMPARE(chrono->Mode, Tmode::MChronoCumul);
        // Checked before Timer() is called: the stop itself works out the elapsed time, 10:00:05 -
        // 10:00:00 = 5 s.
        QCOMPARE(chrono->tempsStr(), DureeStr(Secs(5)));
        QCOMPARE(chrono->TempsInterStr, QStringLiteral(" 00h 00' 05\" 00  "));
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000500"));
        clock->AdvanceTo(Hms(10, 0, 20));
        chrono->StartStop();
        // Resuming moves the start so that the pause drops out: 10:00:20 less the 5 s already run
        // is 10:00:15. The sum is done in fractions of a day, hence a tolerance, 1e-12 day, well
        // under a microsecond.
        QVERIFY(qAbs(chrono->TDebut - AtCs(Hms(10, 0, 15))) < 1e-12);
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000500"));
        // 1.23 s after the resume, on top of the 5 s held: 6.23 s.
        clock->Advance(123);
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000623"));
        QCOMPARE(chrono->tempsStr(), QStringLiteral(" 00h 00' 06\" 23  "));
    }

    void splitsRecordRunningTime()
    {
        chrono->StartStop();
        clock->Advance(1000);
        chrono->TInterAZero();
        clock->Advance(1550);
        chrono->TInterAZero();
        clock->Advance(2000);
        chrono->StartStop();  // a stop records too
        QCOMPARE(int(chrono->NbTempsInter), 3);
        QCOMPARE(chrono->NbTempsEnregistres(), 3);
        // Times count from the start, not from the previous split: 10 s, then 10 + 15.5 = 25.5 s,
        // then 25.5 + 20 = 45.5 s for the stop. Comparing the formatted text avoids rounding
        // differences between the doubles.
        QCOMPARE(DureeStr(chrono->TabTempsInter[1]), DureeStr(Secs(10)));
        QCOMPARE(DureeStr(chrono->TabTempsInter[2]), DureeStr(Secs(25.5)));
        QCOMPARE(DureeStr(chrono->TabTempsInter[3]), DureeStr(Secs(45.5)));
        // The table is numbered from 1, so entry 0 stays unused.
        QCOMPARE(chrono->TabTempsInter[0], 0.0);
        // Paused time does not count; resuming alone records nothing.
        clock->Advance(9000);
        chrono->StartStop();
        QCOMPARE(int(chrono->NbTempsInter), 3);
        // 45.5 s before the pause and 4.5 s after it make 50 s; the 90 s pause is left out.
        clock->Advance(450);
        chrono->TInterAZero();
        QCOMPARE(DureeStr(chrono->TabTempsInter[4]), DureeStr(Secs(50)));
        // Zero clears the count; a new run numbers from 1 again.
        chrono->StartStop();
        // The stop just above puts the stopwatch in MChronoCumul, the mode in which this key
        // zeroes instead of taking a split.
        chrono->TInterAZero();
        QCOMPARE(int(chrono->NbTempsInter), 0);
        QVERIFY(chrono->AZero);
        chrono->StartStop();
        clock->Advance(100);
        chrono->StartStop();
        QCOMPARE(int(chrono->NbTempsInter), 1);
        QCOMPARE(DureeStr(chrono->TabTempsInter[1]), DureeStr(Secs(1)));
    }

    // Splits past the table's room are counted but dropped; its last entry waits for the
    // stop, whose time is kept whatever came before it.
    void recordingsPastTheTableAreDropped()
    {
        chrono->StartStop();
        // One hundredth between splits, so split i holds i hundredths and an entry in the wrong
        // place shows up in its value.
        for (int i = 1; i <= kCapaciteTempsInter + 5; ++i) {
            clock->Advance(1);
            chrono->ChronoTInter();
        }
        QCOMPARE(int(chrono->NbTempsInter), kCapaciteTempsInter + 5);
        // One less than the capacity: splits fill the table up to the entry before last.
        QCOMPARE(chrono->NbTempsEnregistres(), kCapaciteTempsInter - 1);
        QCOMPARE(DureeStr(chrono->TabTempsInter[kCapaciteTempsInter - 1]),
                 DureeStr(AtCs(kCapaciteTempsInter - 1)));
        // The latest split is still shown.
        QCOMPARE(chrono->TempsInterStr, DureeStr(AtCs(kCapaciteTempsInter + 5)));
        // The loop ended at kCapaciteTempsInter + 5 hundredths, so the stop falls at + 6 and goes
        // into the entry kept for it.
        clock->Advance(1);
        chrono->StartStop();
        QCOMPARE(chrono->NbTempsEnregistres(), kCapaciteTempsInter);
        QCOMPARE(DureeStr(chrono->TabTempsInter[kCapaciteTempsInter]),
                 DureeStr(AtCs(kCapaciteTempsInter + 6)));
        // Resumed, a full table takes nothing more; the stop's time is still shown.
        chrono->StartStop();
        clock->Advance(1);
        chrono->ChronoTInter();
        clock->Advance(1);
        chrono->StartStop();
        QCOMPARE(chrono->NbTempsEnregistres(), kCapaciteTempsInter);
        // One hundredth before the extra split and one before the stop: 6 + 2 = 8 past the
        // capacity.
        QCOMPARE(chrono->tempsStr(), DureeStr(AtCs(kCapaciteTempsInter + 8)));
        // The 16-bit count stops at its top instead of wrapping to zero.
        chrono->StartStop();
        // Set close to the top by hand; the first split takes the count to 65535 and the second
        // leaves it there.
        chrono->NbTempsInter = 65534;
        chrono->ChronoTInter();
        chrono->ChronoTInter();
        QCOMPARE(int(chrono->NbTempsInter), 65535);
        QCOMPARE(chrono->NbTempsEnregistres(), kCapaciteTempsInter);
        // A reset empties it.
        chrono->StartStop();
        // Run from a stopped state. The split taken after the next start is then the only entry,
        // so the old ones no longer count.
        chrono->ChronoAZero();
        chrono->StartStop();
        chrono->ChronoTInter();
        QCOMPARE(chrono->NbTempsEnregistres(), 1);
    }

    void modeChronoFromCumulKeepsTheTime()
    {
        chrono->StartStop();
        clock->Advance(700);
        chrono->StartStop();
        // Shows zero but keeps the held 7 s, which is why AZero stays false. The next start
        // resumes from it: 7 + 0.5 = 7.5 s.
        chrono->ModeChrono();
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000000"));
        QVERIFY(!chrono->AZero);
        chrono->StartStop();
        clock->Advance(50);
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000750"));
    }

    // "Chrono" pressed while the stopwatch runs keeps the time of the last split (none yet
    // here: zero), and the next start resumes from it: the display starts from there, it
    // does not jump. A start from zero takes its stop instant from the start itself.
    void chronoWhileRunningThenStart_data()
    {
        QTest::addColumn<bool>("earlierRun");
        QTest::addRow("first run") << false;
        QTest::addRow("after an earlier run") << true;
    }
    void chronoWhileRunningThenStart()
    {
        QFETCH(bool, earlierRun);
        if (earlierRun) {
            chrono->StartStop();
            clock->Advance(500);
            chrono->StartStop();    // stopped at 5 s
            // The earlier run's 5 s is cleared, and a minute goes by, so a stop instant left over
            // from that run would show up as a wrong time after the restart.
            chrono->TInterAZero();  // zero
            clock->Advance(6000);
        }
        chrono->StartStop();
        // Equal instants mean that the time held is zero until a split or a stop moves TArret.
        QCOMPARE(chrono->TArret, chrono->TDebut);
        clock->Advance(1000);
        chrono->ModeChrono();
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000000"));
        // Neither the 10 s run before ModeChrono() nor these 20 s may appear after the restart;
        // only the 1.5 s that follow it do.
        clock->Advance(2000);
        chrono->StartStop();
        QCOMPARE(chrono->Mode, Tmode::MChronoStart);
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000000"));
        clock->Advance(150);
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000150"));
    }

    void handlerSeesThePreviousTick()
    {
        QStringList seen;
        chrono->SetOnTimer([&](QObject* sender) {
            // Inside a lambda a failed QCOMPARE returns from the lambda only. The test still
            // fails, and `seen` lacks that entry.
            QCOMPARE(sender, chrono.get());
            seen << Shown(*chrono);
        });
        chrono->StartStop();
        clock->Advance(12);
        chrono->Timer();
        clock->Advance(12);
        chrono->Timer();
        // Timer() calls the handler before it refreshes the display: the first call finds the
        // fields still empty, the second finds the first tick's 12 hundredths, and 24 shows only
        // once that tick is done.
        QCOMPARE(seen, (QStringList{QString(), QStringLiteral("00000012")}));
        QCOMPARE(Shown(*chrono), QStringLiteral("00000024"));
    }

    void stopwatchAcrossMidnight()
    {
        clock->AdvanceTo(Hms(23, 59, 50));
        chrono->StartStop();
        // An earlier time of day means the next day: 10 s up to midnight and 10.25 s after it make
        // 20.25 s.
        clock->AdvanceTo(Hms(0, 0, 10, 25));
        chrono->Timer();
        QCOMPARE(chrono->tempsStr(), QStringLiteral(" 00h 00' 20\" 25  "));
        chrono->TInterAZero();
        QCOMPARE(chrono->TempsInterStr, QStringLiteral(" 00h 00' 20\" 25  "));
    }

    void clockMode()
    {
        clock->AdvanceTo(Hms(15, 4, 5, 60));
        chrono->ModeHeure();
        chrono->Timer();
        QCOMPARE(chrono->tempsStr(), QStringLiteral(" 15h 04' 05\" 60  "));
        // The wall clock, not the steady one.
        clock->StepWall(Hms(1, 0, 0));
        chrono->Timer();
        QCOMPARE(chrono->Heure, QStringLiteral("16"));
        QCOMPARE(chrono->JDate, JDateStr(clock->Today()));
        chrono->StartStop();
        QCOMPARE(chrono->Mode, Tmode::MHeure);
        QCOMPARE(beeps->beeps, 0);
    }

    void countdownStoppedShowsItsLength()
    {
        chrono->ModeRebours();
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000000"));  // 12.0: twelve whole days
        chrono->TRebours = Secs(90);
        // A count left from the stopwatch; the tick of a stopped countdown clears it.
        chrono->NbTempsInter = 7;
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00013000"));
        QCOMPARE(int(chrono->NbTempsInter), 0);
    }

    void countdownRunsOut()
    {
        chrono->ModeRebours();
        chrono->TRebours = Secs(10);
        clock->AdvanceTo(Hms(12, 0, 0));
        chrono->StartStop();
        QCOMPARE(int(chrono->NbRepet), 1);
        QCOMPARE(beeps->Take(), 1);
        // 3.3 s into a 10 s countdown leaves 6.7 s. This tick, with time still left, also arms the
        // end's ring (MinutArmee).
        clock->AdvanceTo(Hms(12, 0, 3, 30));
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000670"));
        QVERIFY(chrono->MinutArmee);
        clock->AdvanceTo(Hms(12, 0, 9, 99));
        chrono->Timer();
        QCOMPARE(chrono->Mode, Tmode::MReboursStart);
        QCOMPARE(Shown(*chrono), QStringLiteral("00000001"));
        clock->AdvanceTo(Hms(12, 0, 10, 0));  // exactly zero left counts as run out
        chrono->SonHP = true;
        chrono->Timer();
        QCOMPARE(chrono->Mode, Tmode::MREboursStop);
        QCOMPARE(Shown(*chrono), QStringLiteral("00000000"));
        QCOMPARE(beeps->Take(), 1 + 20);  // the end's beep, then a single speaker ring
        QVERIFY(!chrono->MinutArmee);
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00001000"));  // stopped: shows its length
        QCOMPARE(beeps->Take(), 0);
    }

    void countdownNeverShowsNegative()
    {
        chrono->ModeRebours();
        chrono->TRebours = Secs(3);
        chrono->StartStop();
        // The tick comes five minutes into a 3 s countdown, so the time left is below zero by 4
        // min 57 s; the display must stop at zero.
        clock->Advance(Hms(0, 5, 0));  // a late tick
        chrono->Timer();
        QCOMPARE(chrono->Mode, Tmode::MREboursStop);
        QCOMPARE(Shown(*chrono), QStringLiteral("00000000"));
    }

    void countdownAcrossMidnight()
    {
        chrono->ModeRebours();
        chrono->TRebours = Secs(600);
        clock->AdvanceTo(Hms(23, 55, 0));
        chrono->StartStop();
        // The run started at 23:55:00 and ends at 00:05:00. After 5 min 0.5 s, 4 min 59.5 s are
        // left.
        clock->AdvanceTo(Hms(0, 0, 0, 50));
        chrono->Timer();
        QCOMPARE(chrono->tempsStr(), QStringLiteral(" 00h 04' 59\" 50  "));
        clock->AdvanceTo(Hms(0, 4, 59, 99));
        chrono->Timer();
        QCOMPARE(chrono->Mode, Tmode::MReboursStart);
        clock->AdvanceTo(Hms(0, 5, 0));
        chrono->Timer();
        QCOMPARE(chrono->Mode, Tmode::MREboursStop);
    }

    void zeroLengthCountdown_data()
    {
        QTest::addColumn<bool>("armed");
        QTest::addColumn<int>("endBeeps");
        QTest::addRow("not armed: no ring") << false << 1;
        QTest::addRow("armed from an earlier run: rings") << true << 1 + 20;
    }
    void zeroLengthCountdown()
    {
        QFETCH(bool, armed);
        QFETCH(int, endBeeps);
        chrono->SonHP = true;
        chrono->ModeRebours();
        chrono->TRebours = 0;
        chrono->StartStop();
        QCOMPARE(beeps->Take(), 1);
        // Set by hand, because the countdown's end is already due at its first tick and no earlier
        // tick has had time left to arm it.
        chrono->MinutArmee = armed;
        chrono->Timer();
        QCOMPARE(chrono->Mode, Tmode::MREboursStop);
        QCOMPARE(beeps->Take(), endBeeps);
    }

    void zeroLengthRepeatingCountdownRingsEveryTick()
    {
        chrono->SonHP = true;
        chrono->RepetMinut = true;
        chrono->ModeRebours();
        chrono->TRebours = 0;
        chrono->StartStop();
        beeps->Take();
        chrono->NbTempsInter = 3;
        // A value that no zero-length run could produce, so the check below can tell a kept time
        // from a recomputed one.
        chrono->temps = Secs(42);
        for (int tick = 1; tick <= 3; ++tick) {
            clock->Advance(1);
            chrono->Timer();
            QCOMPARE(chrono->Mode, Tmode::MReboursStart);
            // StartStop() counted the first run, and each tick then ends a run and starts another:
            // 2, 3, 4.
            QCOMPARE(int(chrono->NbRepet), 1 + tick);
            QCOMPARE(beeps->Take(), 2 + 20);  // ChronoAZero and ReboursStart, then the ring
            QVERIFY(chrono->AZero);
            QCOMPARE(int(chrono->NbTempsInter), 0);
            QCOMPARE(chrono->tempsStr(), DureeStr(Secs(42)));  // keeps the previous value
            QCOMPARE(chrono->TDebut, clock->SteadyNow());
        }
    }

    void repeatingCountdownRestarts()
    {
        chrono->RepetMinut = true;
        chrono->ModeRebours();
        chrono->TRebours = Secs(5);
        chrono->StartStop();
        clock->Advance(499);
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000001"));
        // Now 5.02 s into a 5 s run, so this tick restarts it. The display keeps the 0.01 s of the
        // tick before, and the ring is not armed until a tick finds time left.
        clock->Advance(3);
        chrono->Timer();
        QCOMPARE(int(chrono->NbRepet), 2);
        QCOMPARE(Shown(*chrono), QStringLiteral("00000001"));
        QVERIFY(!chrono->MinutArmee);
        // Shows 4.00 and not 3.98: the new run is timed from the tick that restarted it, not from
        // the moment the old one was due to end.
        clock->Advance(100);
        chrono->Timer();
        QCOMPARE(Shown(*chrono), QStringLiteral("00000400"));
        QVERIFY(chrono->MinutArmee);
        chrono->StartStop();
        QCOMPARE(int(chrono->NbRepet), 0);
        QCOMPARE(chrono->Mode, Tmode::MREboursStop);
    }

    void nbRepetStopsAtItsTop()
    {
        chrono->NbRepet = 65535;
        chrono->ReboursStart();
        QCOMPARE(int(chrono->NbRepet), 65535);
    }

    // The ordinary tick: `before` is the tick ahead of the one at `now`, so no window lies
    // unseen between them.
    void alarmWindow_data()
    {
        QTest::addColumn<long long>("alarm");
        QTest::addColumn<long long>("before");
        QTest::addColumn<long long>("now");
        QTest::addColumn<bool>("rings");
        QTest::addRow("at the alarm time")
            << Hms(7, 30, 0) << Hms(7, 29, 59, 99) << Hms(7, 30, 0) << true;
        QTest::addRow("a hundredth before")
            << Hms(7, 30, 0) << Hms(7, 29, 59, 98) << Hms(7, 29, 59, 99) << false;
        // The window is a ten-thousandth of a day, 8.64 s, from the alarm time on, with its end
        // left out: 8.63 s after is inside, 8.64 s is not.
        QTest::addRow("last hundredth of the window")
            << Hms(7, 30, 0) << Hms(7, 29, 59, 99) << Hms(7, 30, 8, 63) << true;
        QTest::addRow("past the 8.64 s window")
            << Hms(7, 30, 0) << Hms(7, 30, 8, 64) << Hms(7, 30, 8, 65) << false;
        // Unbroken, this window would last until 00:00:03.64; it is cut off at midnight, and the
        // alarm is armed again there.
        QTest::addRow("window ends at midnight")
            << Hms(23, 59, 55) << Hms(23, 59, 59, 99) << Hms(0, 0, 0) << false;
        QTest::addRow("just before midnight")
            << Hms(23, 59, 55) << Hms(23, 59, 54, 99) << Hms(23, 59, 59, 99) << true;
        // 06:00:01 has no exact value as a fraction of a day, so this row checks that rounding
        // does not make the alarm miss its own second.
        QTest::addRow("odd second") << Hms(6, 0, 1) << Hms(6, 0, 0, 99) << Hms(6, 0, 1) << true;
    }
    void alarmWindow()
    {
        QFETCH(long long, alarm);
        QFETCH(long long, before);
        QFETCH(long long, now);
        QFETCH(bool, rings);
        chrono->SonHP = true;
        chrono->ActiveAlarm = true;
        // As typed: whole seconds.
        chrono->TAlarm = static_cast<double>(alarm / 100) / 86400.0;
        // A minute ahead of the alarm and outside its window, so the checks start from an armed
        // alarm.
        clock->AdvanceTo(alarm - Hms(0, 1, 0));  // the ticks before: armed
        chrono->Timer();
        clock->AdvanceTo(before);
        chrono->Timer();
        // Drops what the `before` tick rang. In the row past the window, that tick finds the
        // window passed since the minute before and rings for it; only the tick at `now` is
        // judged.
        beeps->Take();
        clock->AdvanceTo(now);
        chrono->Timer();
        QCOMPARE(beeps->Take(), rings ? 20 : 0);
        // A ring disarms the alarm for the rest of the window; outside the window it is armed.
        QCOMPARE(chrono->AlarmArmee, !rings);
    }

    void alarmRingsOncePerWindowAndDaily()
    {
        chrono->SonHP = true;
        chrono->ActiveAlarm = true;
        chrono->TAlarm = Secs(7 * 3600);
        clock->AdvanceTo(Hms(6, 59, 59));
        int rings = 0;
        for (int day = 0; day < 3; ++day) {
            for (int i = 0; i < 2000; ++i) {  // 20 s around the alarm, every hundredth
                clock->Advance(1);
                chrono->Timer();
                // A single ring is 20 beeps, so this adds 1 on the tick that rings and 0 on the
                // others.
                rings += beeps->Take() / 20;
            }
            // Already past 6:59:59, so this goes on to the next morning.
            clock->AdvanceTo(Hms(6, 59, 59));
        }
        QCOMPARE(rings, 3);
        // Switched off: silent, and armed again.
        chrono->ActiveAlarm = false;
        clock->AdvanceTo(Hms(7, 0, 1));
        chrono->Timer();
        QCOMPARE(beeps->Take(), 0);
        QVERIFY(chrono->AlarmArmee);
    }

    void alarmSwitchedOnInsideTheWindowRingsAtOnce()
    {
        chrono->SonHP = true;
        chrono->TAlarm = Secs(7 * 3600);
        clock->AdvanceTo(Hms(7, 0, 3));
        chrono->Timer();
        QCOMPARE(beeps->Take(), 0);
        chrono->ActiveAlarm = true;
        chrono->Timer();
        QCOMPARE(beeps->Take(), 20);
        // Still inside the window at 7:00:04, but the alarm has rung for it and stays silent.
        clock->Advance(100);
        chrono->Timer();
        QCOMPARE(beeps->Take(), 0);
    }

    // The wall clock leaps between two ticks (a step, a wake from suspend, a stalled loop):
    // a window passed unseen rings at the tick that finds it passed, once; a window that
    // rang does not ring again when the clock steps back over it.
    void alarmPassedBetweenTicks_data()
    {
        QTest::addColumn<long long>("alarm");
        QTest::addColumn<long long>("from");
        QTest::addColumn<QList<long long>>("steps");  // wall steps, one tick after each
        QTest::addColumn<bool>("suspend");            // the steady clock moves too
        QTest::addColumn<QList<int>>("rings");        // after each step's tick
        const long long a = Hms(7, 0, 0);
        // From 6:59:55 to 7:00:55 the clock jumps the whole window; the late ring comes once and
        // the two ticks after it are silent.
        QTest::addRow("+60 s five seconds before") << a << a - Hms(0, 0, 5)
                                                   << QList<long long>{Hms(0, 1, 0), 100, 100}
                                                   << false << QList<int>{1, 0, 0};
        QTest::addRow("woken from a suspend") << a << a - Hms(0, 10, 0)
                                              << QList<long long>{Hms(1, 0, 0)} << true
                                              << QList<int>{1};
        // Lands at 7:00:03, inside the window, so the ordinary ring applies and no second one is
        // added for the leap.
        QTest::addRow("into the window: the window's own ring")
            << a << a - Hms(0, 0, 5) << QList<long long>{Hms(0, 0, 8), 100} << false
            << QList<int>{1, 0};
        QTest::addRow("to before the window") << a << a - Hms(0, 10, 0)
                                              << QList<long long>{Hms(0, 9, 0)} << false
                                              << QList<int>{0};
        // Goes to 7:00:55 (rings), back to 6:58:55, then to 7:00:03 and 7:00:05, inside the same
        // day's window again but silent.
        QTest::addRow("back over a window that rang")
            << a << a - Hms(0, 0, 5)
            << QList<long long>{Hms(0, 1, 0), -Hms(0, 2, 0), Hms(0, 1, 8), 200}
            << false << QList<int>{1, 0, 0, 0};
        QTest::addRow("back into a window that rang")
            << a << a - Hms(0, 0, 1) << QList<long long>{200, -200, 100} << false
            << QList<int>{1, 0, 0};
        QTest::addRow("over midnight")
            << Hms(23, 59, 58) << Hms(23, 59, 50) << QList<long long>{Hms(0, 0, 30)} << false
            << QList<int>{1};
        // Ends at 7:59:55 the next day, with two windows passed; they share one ring.
        QTest::addRow("over the next day's window too")
            << a << a - Hms(0, 0, 5) << QList<long long>{Hms(25, 0, 0)} << false
            << QList<int>{1};
        // From 7:01:00 back to 6:59:00: a window crossed backwards does not count as passed.
        QTest::addRow("backwards over the window")
            << a << a + Hms(0, 1, 0) << QList<long long>{-Hms(0, 2, 0)} << false
            << QList<int>{0};
    }
    void alarmPassedBetweenTicks()
    {
        QFETCH(long long, alarm);
        QFETCH(long long, from);
        QFETCH(QList<long long>, steps);
        QFETCH(bool, suspend);
        QFETCH(QList<int>, rings);
        chrono->SonHP = true;
        chrono->ActiveAlarm = true;
        chrono->TAlarm = AtCs(alarm);
        clock->AdvanceTo(from);
        // Gives the component a previous tick to measure the leap from. It must be silent, so that
        // the counts below belong to the steps alone.
        chrono->Timer();
        QCOMPARE(beeps->Take(), 0);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // Advance() moves both clocks, as a suspend is taken to do here; StepWall() moves the
            // wall clock only.
            if (suspend)
                clock->Advance(steps[i]);
            else
                clock->StepWall(steps[i]);
            chrono->Timer();
            QCOMPARE(beeps->Take(), 20 * rings[i]);
        }
    }

    void alarmSwitchedOffIsNotRungForALeap()
    {
        chrono->SonHP = true;
        chrono->TAlarm = Secs(7 * 3600);
        clock->AdvanceTo(Hms(6, 59, 55));
        chrono->Timer();
        clock->StepWall(Hms(0, 1, 0));
        // This tick sees the window go by with the alarm off, so the passing is used up before the
        // alarm is switched on and the next tick has no leap left to ring for.
        chrono->Timer();
        chrono->ActiveAlarm = true;  // switched on after the window went by
        chrono->Timer();
        QCOMPARE(beeps->Take(), 0);
    }
};

// Supplies main() with a QCoreApplication and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TstChrono)
#include "tst_chrono.moc"
