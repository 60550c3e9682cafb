// What the speaker rings are heard as, on the injected clock, through a beep double that
// plays its queue as the tone beep does: the ring keeps up with its timer, the commands that
// end it end its sound within one beep, and silencing keeps a command's own beep.
#include "platform/sound/beep.h"
#include "platform/sound/library.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "tests/support/testchrono.h"
#include "tests/support/timerdriver.h"

#include <QTest>
#include <memory>

using testing_support::CountingBeep;
using testing_support::FakeClock;
using testing_support::Hms;
using testing_support::TestChrono;
using testing_support::TimerDriver;
using Kind = platform::BeepKind;

namespace {

double Secs(double s) { return s / 86400.0; }

constexpr long long kPeriodMs = TimerDriver::kBipPeriodMs;

}  // namespace

class TstChronoHeard : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<CountingBeep> beeps;
    std::unique_ptr<TestChrono> chrono;
    std::unique_ptr<TimerDriver> timers;
    const platform::ScopedLibrarySearchDirs noSoundCard{{QStringLiteral("/nonexistent")}};

    long long Now() const { return CountingBeep::NowMs(); }

    template <typename Check>
    void Pass(long long ms, Check check)
    {
        timers->Pass(ms, check);
    }
    void Pass(long long ms) { timers->Pass(ms); }

    // A countdown of one second that rings the speaker, continuously or not, when it runs
    // out; returns once the ring is heard.
    void RingCountdown(bool continuous, bool repeat)
    {
        chrono->SonHP = true;
        chrono->SonContinu = continuous;
        chrono->RepetMinut = repeat;
        chrono->ModeRebours();
        chrono->TRebours = Secs(1);
        chrono->StartStop();
        const int before = beeps->HeardFrom(0, Kind::Ring);
        for (int i = 0; i < 200 && beeps->HeardFrom(0, Kind::Ring) == before; ++i)
            Pass(10);
        QVERIFY(beeps->HeardFrom(0, Kind::Ring) > before || chrono->TimerBip->IsTicking());
    }

    // A continuous alarm ringing now, whatever the mode.
    void RingAlarm()
    {
        chrono->SonHP = true;
        chrono->SonContinu = true;
        chrono->ActiveAlarm = true;
        chrono->TAlarm = clock->TimeOfDay() + Secs(0.05);
        Pass(100);
        QVERIFY(chrono->TimerBip->IsTicking());
        chrono->ActiveAlarm = false;
    }

private slots:
    void init()
    {
        clock = std::make_unique<FakeClock>(738000, Hms(10, 0, 0));
        beeps = std::make_unique<CountingBeep>();
        chrono = std::make_unique<TestChrono>();
        timers = std::make_unique<TimerDriver>(*clock, *chrono);
        QCOMPARE(timers->BeepTimer(), chrono->TimerBip);
    }
    void cleanup()
    {
        timers.reset();
        chrono.reset();
        beeps.reset();
        clock.reset();
    }

    // Three beeps every 200 ms fit in the 200 ms: the queue never holds more than one period
    // of the ring, however long it rings, and all of the ring is heard.
    void continuousRingKeepsUpWithItsTimer()
    {
        RingCountdown(true, false);
        long long worst = 0;
        Pass(120'000, [&] { worst = std::max(worst, beeps->BacklogMs()); });
        QVERIFY2(worst <= kPeriodMs, qPrintable(QStringLiteral("the queue lagged %1 ms behind "
                                                               "the ring")
                                                    .arg(worst)));
        // Any 10 s of the ring hold three beeps a period.
        QCOMPARE(beeps->HeardFrom(Now() - 10'200, Kind::Ring, Now() - 200),
                 3 * 10'000 / int(kPeriodMs));
        QCOMPARE(beeps->droppedFull, 0);
    }

    // The commands that end a continuous ring end what is heard of it within one beep; the
    // countdown commands leave it ringing.
    void commandEndsTheRing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("ownBeeps");  // the command's own beeps, still heard
        QTest::addRow("ReboursStop") << "ReboursStop" << true << 1;
        QTest::addRow("ModeChrono") << "ModeChrono" << true << 0;
        QTest::addRow("ModeHeure") << "ModeHeure" << true << 0;
        QTest::addRow("StopSon") << "StopSon" << true << 0;
        QTest::addRow("ModeRebours goes on ringing") << "ModeRebours" << false << 0;
        QTest::addRow("ReboursStart goes on ringing") << "ReboursStart" << false << 1;
    }
    void commandEndsTheRing()
    {
        QFETCH(QString, command);
        QFETCH(bool, ends);
        QFETCH(int, ownBeeps);
        // Repeating, so that the countdown still runs and Start/Stop stops it; its next run
        // is made long enough to end only after the command.
        RingCountdown(true, command == QLatin1String("ReboursStop"));
        chrono->TRebours = Secs(60);
        Pass(30'000);
        QVERIFY(timers->PassIntoPeriod(platform::kBeepMs / 2));
        QVERIFY(beeps->Queued() > 0);  // the ring is heard until now, and goes on
        if (command == QLatin1String("ReboursStop"))
            QCOMPARE(chrono->Mode, Tmode::MReboursStart);
        const long long at = Now();
        const int queued = beeps->Queued();
        const int dropped = beeps->droppedByClear;
        const std::map<QString, void (Tchrono1::*)()> commands = {
            {"ReboursStop", &Tchrono1::StartStop},   {"ModeChrono", &Tchrono1::ModeChrono},
            {"ModeHeure", &Tchrono1::ModeHeure},     {"StopSon", &Tchrono1::StopSon},
            {"ModeRebours", &Tchrono1::ModeRebours}, {"ReboursStart", &Tchrono1::ReboursStart}};
        (chrono.get()->*commands.at(command))();
        if (command == QLatin1String("ReboursStop"))
            QCOMPARE(chrono->Mode, Tmode::MREboursStop);
        Pass(5'000);
        if (!ends) {
            QCOMPARE(beeps->HeardFrom(at + 1000, Kind::Ring, at + 4000), 3 * 3000 / int(kPeriodMs));
            return;
        }
        QCOMPARE(beeps->droppedByClear - dropped, queued);  // the ring's, not the command's
        QCOMPARE(beeps->HeardFrom(at + 1, Kind::Ring), 0);
        QVERIFY2(beeps->SoundEndMs(Kind::Ring) <= at + platform::kBeepMs,
                 qPrintable(QStringLiteral("the ring sounded %1 ms after %2")
                                .arg(beeps->SoundEndMs(Kind::Ring) - at)
                                .arg(command)));
        // The command's own beep follows the beep that was playing.
        QCOMPARE(beeps->HeardFrom(at, Kind::Command), ownBeeps);
        if (ownBeeps > 0)
            QVERIFY(beeps->SoundEndMs(Kind::Command) <= at + 2 * platform::kBeepMs);
    }

    // A countdown of length zero that repeats restarts and rings on every tick, and fills
    // the queue: the restarts' beeps are the ring's too, so silencing or stopping it leaves
    // nothing queued but the stop's own beep.
    void zeroLengthRepeatingCountdownIsSilenced_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("ownBeeps");
        QTest::addRow("StopSon") << "StopSon" << 0;
        QTest::addRow("ReboursStop") << "ReboursStop" << 1;
    }
    void zeroLengthRepeatingCountdownIsSilenced()
    {
        QFETCH(QString, command);
        QFETCH(int, ownBeeps);
        chrono->SonHP = true;
        chrono->RepetMinut = true;
        chrono->ModeRebours();
        chrono->TRebours = 0;
        chrono->StartStop();
        Pass(1000);
        QVERIFY(beeps->droppedFull > 0);
        QCOMPARE(chrono->Mode, Tmode::MReboursStart);
        const long long at = Now();
        if (command == QLatin1String("StopSon"))
            chrono->StopSon();
        else
            chrono->StartStop();
        QCOMPARE(chrono->Mode,
                 command == QLatin1String("StopSon") ? Tmode::MReboursStart : Tmode::MREboursStop);
        if (command == QLatin1String("StopSon"))
            chrono->ModeRebours();  // so that it rings no more
        Pass(3000);
        QCOMPARE(beeps->HeardFrom(at + 1, Kind::Ring), 0);
        QCOMPARE(beeps->HeardFrom(at, Kind::Command), ownBeeps);
        const long long end =
            std::max(beeps->SoundEndMs(Kind::Ring), beeps->SoundEndMs(Kind::Command));
        QVERIFY2(
            end <= at + (1 + ownBeeps) * platform::kBeepMs,
            qPrintable(QStringLiteral("beeps went on %1 ms after %2").arg(end - at).arg(command)));
    }

    // A split taken by the key that also silences: its beep is heard, ringing or not, and
    // the ring ends within one beep.
    void splitBeepOutlastsTheSilence_data()
    {
        QTest::addColumn<QString>("ring");
        QTest::addRow("no ring") << "none";
        QTest::addRow("continuous alarm") << "continuous";
        QTest::addRow("single alarm of twenty beeps") << "single";
    }
    void splitBeepOutlastsTheSilence()
    {
        QFETCH(QString, ring);
        chrono->StartStop();
        Pass(1000);
        if (ring == QLatin1String("continuous")) {
            RingAlarm();
            Pass(1000);
            QVERIFY(timers->PassIntoPeriod(platform::kBeepMs / 2));
        } else if (ring == QLatin1String("single")) {
            chrono->SonHP = true;
            chrono->SonneReveil();  // armed: rings at once
            Pass(50);
            QVERIFY(beeps->Queued() > 10);
        }
        const long long at = Now();
        const int splits = chrono->NbTempsInter;
        chrono->TInterAZero();  // what Space runs, then StopSon
        chrono->StopSon();
        QCOMPARE(int(chrono->NbTempsInter), splits + 1);
        Pass(3000);
        QCOMPARE(beeps->HeardFrom(at, Kind::Command), 1);
        QVERIFY(beeps->SoundEndMs(Kind::Command) <= at + 2 * platform::kBeepMs);
        QCOMPARE(beeps->HeardFrom(at + 1, Kind::Ring), 0);
        if (ring != QLatin1String("none"))
            QVERIFY(beeps->SoundEndMs(Kind::Ring) <= at + platform::kBeepMs);
    }

    // Ended once, a continuous ring rings again at the next countdown end, whatever ended it.
    void ringsAgainAfterItWasEnded_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addRow("StopSon") << "StopSon";
        QTest::addRow("ModeChrono") << "ModeChrono";
        QTest::addRow("ModeHeure") << "ModeHeure";
    }
    void ringsAgainAfterItWasEnded()
    {
        QFETCH(QString, command);
        RingCountdown(true, false);
        Pass(1000);
        QCOMPARE(beeps->HeardFrom(Now() - 800, Kind::Ring, Now() - 200), 9);
        const std::map<QString, void (Tchrono1::*)()> commands = {
            {"StopSon", &Tchrono1::StopSon},
            {"ModeChrono", &Tchrono1::ModeChrono},
            {"ModeHeure", &Tchrono1::ModeHeure}};
        (chrono.get()->*commands.at(command))();
        Pass(1000);
        QCOMPARE(beeps->HeardFrom(Now() - 800, Kind::Ring), 0);
        RingCountdown(true, false);
        const long long rang = Now();
        Pass(2000);
        QCOMPARE(beeps->HeardFrom(rang + 600, Kind::Ring, rang + 1600), 15);
    }

    // A single ring is twenty beeps after the end's own, all heard one after the other
    // unless silenced.
    void singleRingIsTwentyBeeps()
    {
        RingCountdown(false, false);
        const long long from = Now() - 100;
        Pass(3000);
        QCOMPARE(beeps->HeardFrom(from, Kind::Ring), 1 + 20);
        QVERIFY(!chrono->TimerBip->IsTicking());
        const std::vector<CountingBeep::Heard>& heard = beeps->HeardBeeps();
        for (std::size_t i = heard.size() - 20; i < heard.size(); ++i)
            QCOMPARE(heard[i].startMs, heard[i - 1].endMs);  // back to back
    }
};

QTEST_GUILESS_MAIN(TstChronoHeard)
#include "tst_chrono_heard.moc"
