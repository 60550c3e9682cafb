// The system clock's readings and the timer component on a real event loop.
#include "platform/sound/beep.h"
#include "platform/time/clock.h"
#include "platform/time/ttimer.h"
#include "tests/support/fakeclock.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTime>
#include <QTimer>

namespace {

// One pass of a real event loop, which waits for events as the program's does.
void PassOfTheLoop()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// Passes of the loop that never wait, as a pump or QTest::qWait makes them: the loop is
// never about to block.
void PassesThatNeverWait()
{
    QDeadlineTimer deadline(20);
    for (int pass = 0; pass < 10 || !deadline.hasExpired(); ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

class TstClockTimer : public QObject {
    Q_OBJECT
private slots:
    void systemClockReadings()
    {
        platform::Clock& c = platform::CurrentClock();
        // The wall clock as a fraction of a day of 86400000 ms, so 06:00 gives 0.25. Read before
        // the clock under test, so that t can only be slightly later.
        const double before = QTime::currentTime().msecsSinceStartOfDay() / 86400000.0;
        const double t = c.TimeOfDay();
        QVERIFY(t >= 0 && t < 1);
        // Two seconds of slack. Across midnight the first reading is near 1 and the second near 0,
        // so a difference above 0.99 is accepted too.
        QVERIFY(qAbs(t - before) < 2.0 / 86400 || qAbs(t - before) > 0.99);  // or midnight passed
        // Whole hundredths.
        QCOMPARE(std::round(t * 8640000.0) / 8640000.0, t);
        QCOMPARE(c.Today(), double(QDate::currentDate().toJulianDay() - 1721425));
        const double s1 = c.SteadyNow();
        QCOMPARE(std::round(s1 * 8640000.0) / 8640000.0, s1);
        // 30 ms spans several steps of a hundredth of a second, so the second reading must be
        // greater although both are rounded to whole steps.
        QTest::qWait(30);
        const double s2 = c.SteadyNow();
        QVERIFY(s2 > s1);
        // The bound of 5 s, written in days, also shows that the steady clock counts in days.
        QVERIFY(s2 - s1 < 5.0 / 86400);
    }

    void fakeClockReplacesAndRestores()
    {
        platform::Clock* system = &platform::CurrentClock();
        {
            // The inner braces end the fake's life before the last check: its destructor is what
            // puts the earlier clock back.
            testing_support::FakeClock fake(1, testing_support::Hms(1, 2, 3, 4));
            QCOMPARE(&platform::CurrentClock(), static_cast<platform::Clock*>(&fake));
            QCOMPARE(platform::CurrentClock().Today(), 1.0);
            // In hundredths of a second: 1 h is 360000, 2 min 12000, 3 s 300, plus 4, which makes
            // 372304 out of 8640000 in a day.
            QCOMPARE(platform::CurrentClock().TimeOfDay(), 372304 / 8640000.0);
        }
        QCOMPARE(&platform::CurrentClock(), system);
    }

    void ticksOnlyWhenEnabledWithIntervalAndHandler_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<unsigned>("interval");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("ticks");
        // One row meets all the conditions, and each of the others takes away exactly one, so a
        // failure names the condition that was ignored.
        QTest::addRow("all three") << true << 1u << true << true;
        QTest::addRow("disabled") << false << 1u << true << false;
        QTest::addRow("zero interval") << true << 0u << true << false;
        QTest::addRow("no handler") << true << 1u << false << false;
    }
    void ticksOnlyWhenEnabledWithIntervalAndHandler()
    {
        QFETCH(bool, enabled);
        QFETCH(unsigned, interval);
        QFETCH(bool, handler);
        QFETCH(bool, ticks);
        platform::TTimer timer;
        QVERIFY(timer.Enabled());  // a new timer starts enabled
        int count = 0;
        timer.SetEnabled(enabled);
        timer.SetInterval(interval);
        if (handler)
            timer.SetOnTimer([&](QObject* sender) {
                // A mismatch leaves the handler before the count goes up, so a wrong sender also
                // shows as missing ticks.
                QCOMPARE(sender, &timer);
                ++count;
            });
        QCOMPARE(timer.IsTicking(), ticks);
        if (ticks)
            QTRY_VERIFY_WITH_TIMEOUT(count >= 3, 2000);
        else
            QCOMPARE(count, 0);
    }

    void oneMillisecondTicksAtTheMinimumPeriod()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0;
        QElapsedTimer elapsed;
        timer.SetOnTimer([&](QObject*) { ++count; });
        elapsed.start();
        // Ten ticks have nine full periods between them. The first tick is left out of the bound
        // because the timer was already armed when the stopwatch started.
        QTRY_VERIFY_WITH_TIMEOUT(count >= 10, 5000);
        // Never faster than the minimum period (a loaded machine may be slower).
        QVERIFY(elapsed.elapsed() >= 9 * platform::kMinimumTimerPeriodMs);
    }

    // A sleep asked at a tick puts the next one off; the tick after it, which asks nothing,
    // puts the timer back on its period.
    void sleepPutsTheNextTickOff()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0;
        QElapsedTimer sinceFirst;
        timer.SetOnTimer([&](QObject*) {
            if (++count == 1) {
                sinceFirst.start();
                timer.SleepUntil(300, [] { return false; });
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 5000);
        QCOMPARE(timer.WaitMs(), 300);
        QTRY_VERIFY_WITH_TIMEOUT(count >= 2, 5000);
        QVERIFY(sinceFirst.elapsed() >= 300);
        QCOMPARE(timer.WaitMs(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(count >= 12, 5000);
    }

    void shortSleepChangesNothing()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        timer.SetOnTimer([](QObject*) {});
        const auto never = [] { return false; };
        timer.SleepUntil(platform::kMinimumTimerPeriodMs, never);
        QCOMPARE(timer.WaitMs(), -1);
        timer.SleepUntil(platform::kMinimumTimerPeriodMs + 1, never);
        QCOMPARE(timer.WaitMs(), platform::kMinimumTimerPeriodMs + 1);
        timer.SleepUntil(-1, never);
        QCOMPARE(timer.WaitMs(), platform::TTimer::kNoTimeLimit);
        QVERIFY(timer.IsTicking());  // asleep, still running
    }

    // Asleep, the timer asks its owner whenever the loop is about to wait or begins a pass:
    // a change makes it tick once, at once, whatever the sleep's length and whether the
    // loop ever waits; no change, no tick.
    void aChangeEndsTheSleep_data()
    {
        QTest::addColumn<qint64>("sleep");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("waits");  // the loop's passes wait for events
        QTest::addRow("changed, a bounded sleep") << qint64(600000) << true << true;
        QTest::addRow("changed, no time limit") << qint64(-1) << true << true;
        QTest::addRow("unchanged") << qint64(600000) << false << true;
        QTest::addRow("unchanged, no time limit") << qint64(-1) << false << true;
        QTest::addRow("changed, passes that never wait") << qint64(-1) << true << false;
        QTest::addRow("unchanged, passes that never wait") << qint64(-1) << false << false;
    }
    void aChangeEndsTheSleep()
    {
        QFETCH(qint64, sleep);
        QFETCH(bool, changed);
        QFETCH(bool, waits);
        const auto pass = waits ? PassOfTheLoop : PassesThatNeverWait;
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0;
        bool state = false;
        timer.SetOnTimer([&](QObject*) {
            ++count;
            timer.SleepUntil(sleep, [&state, seen = state] { return state != seen; });
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 5000);
        const int before = count;
        const qint64 asleep = timer.WaitMs();
        if (changed)
            state = true;
        pass();
        QCOMPARE(count, changed ? before + 1 : before);  // within that pass
        pass();
        QCOMPARE(count, changed ? before + 1 : before);
        QCOMPARE(timer.WaitMs(), asleep);  // the tick after the change slept again
    }

    void periodAgainWhenAsked()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0;
        timer.SetOnTimer([&](QObject*) {
            if (++count == 1)
                timer.SleepUntil(600000, [] { return false; });
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 5000);
        QCOMPARE(timer.WaitMs(), 600000);
        timer.TickAtPeriod();
        QCOMPARE(timer.WaitMs(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(count >= 5, 5000);
    }

    // Disabled, it neither ticks nor asks its owner.
    void disabledWhileAsleep()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0, asked = 0;
        bool changed = false;
        timer.SetOnTimer([&](QObject*) {
            ++count;
            timer.SleepUntil(600000, [&] { return ++asked, changed; });
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 5000);
        timer.SetEnabled(false);
        QCOMPARE(timer.WaitMs(), -1);
        QVERIFY(!timer.IsTicking());
        const int ticks = count, asks = asked;
        changed = true;
        PassOfTheLoop();
        PassesThatNeverWait();
        QCOMPARE(count, ticks);
        QCOMPARE(asked, asks);
    }

    void beepWithoutSinkRingsTheBell()
    {
        int bells = 0;
        // Takes the place of the real bell while in scope. With no sink set, each MessageBeep()
        // reaches it once.
        const platform::ScopedBellHook bell([&] { ++bells; });
        platform::MessageBeep(0);
        platform::MessageBeep(0);
        QCOMPARE(bells, 2);
        platform::ClearBeeps();  // no sink: nothing to clear, no crash
    }
};

QTEST_GUILESS_MAIN(TstClockTimer)
#include "tst_clock_timer.moc"
