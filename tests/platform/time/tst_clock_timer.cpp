// The system clock's readings and the timer component on a real event loop.
#include "platform/sound/beep.h"
#include "platform/time/clock.h"
#include "platform/time/ttimer.h"
#include "tests/support/fakeclock.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTest>
#include <QTime>

// Checks the clock in force and the timer component against real elapsed time. The clock tests
// read CurrentClock(), first as the process starts with it and then with a FakeClock standing in
// its place. The timer tests each give a local TTimer a handler; where ticks are counted, the QTRY
// macros run the event loop until the count is reached, and WaitMs() then tells what wait is
// pending, -1 meaning none. No state passes from one test to the next. The last test counts bells
// through a scoped hook.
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

    // A wait asked at a tick puts the next one off; the tick after it, which asks nothing,
    // puts the timer back on its period.
    void waitPutsTheNextTickOff()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0;
        QElapsedTimer sinceFirst;
        timer.SetOnTimer([&](QObject*) {
            // Only the first tick asks for a wait. The stopwatch starts before the request, so the
            // time measured cannot come out shorter than the wait itself.
            if (++count == 1) {
                sinceFirst.start();
                timer.WaitBeforeNextTick(300);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 5000);
        QCOMPARE(timer.WaitMs(), 300);
        QTRY_VERIFY_WITH_TIMEOUT(count >= 2, 5000);
        QVERIFY(sinceFirst.elapsed() >= 300);
        // The second tick asked for nothing, so no wait is pending any more.
        QCOMPARE(timer.WaitMs(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(count >= 12, 5000);
    }

    // A wait is kept only if it is longer than the minimum period: one of exactly that length is
    // dropped, one a millisecond longer is recorded. The event loop does not run here, so no tick
    // can alter WaitMs() between the calls.
    void shortWaitChangesNothing()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        timer.SetOnTimer([](QObject*) {});
        timer.WaitBeforeNextTick(platform::kMinimumTimerPeriodMs);
        QCOMPARE(timer.WaitMs(), -1);
        timer.WaitBeforeNextTick(platform::kMinimumTimerPeriodMs + 1);
        QCOMPARE(timer.WaitMs(), platform::kMinimumTimerPeriodMs + 1);
    }

    // While it waits, a key or a button of the user's makes it tick once, at once; other
    // events do not.
    void userInputEndsTheWait_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ticks");
        QTest::addRow("key press") << int(QEvent::KeyPress) << true;
        QTest::addRow("key release") << int(QEvent::KeyRelease) << true;
        QTest::addRow("button press") << int(QEvent::MouseButtonPress) << true;
        QTest::addRow("button release") << int(QEvent::MouseButtonRelease) << true;
        QTest::addRow("mouse move") << int(QEvent::MouseMove) << false;
        QTest::addRow("an event of the program's") << int(QEvent::User) << false;
    }
    void userInputEndsTheWait()
    {
        QFETCH(int, type);
        QFETCH(bool, ticks);
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0;
        timer.SetOnTimer([&](QObject*) {
            ++count;
            // Ten minutes, asked again at every tick: a further tick within the test can then only
            // come from the event sent below.
            timer.WaitBeforeNextTick(600000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 5000);
        const int before = count;
        // The receiver has no tie to the timer, so the timer has to notice events sent to other
        // objects of the application.
        QObject receiver;
        QEvent input(static_cast<QEvent::Type>(type));
        QCoreApplication::sendEvent(&receiver, &input);
        // The wake is a zero timer: a pass of the loop delivers it, no time need pass.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (ticks)
            QTRY_COMPARE_WITH_TIMEOUT(count, before + 1, 5000);
        else
            QCOMPARE(count, before);
        // True for both kinds of row: a tick has asked for the same wait again, and without a tick
        // the first wait still stands.
        QCOMPARE(timer.WaitMs(), 600000);
    }

    void periodAgainAtACommand()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0;
        timer.SetOnTimer([&](QObject*) {
            if (++count == 1)
                timer.WaitBeforeNextTick(600000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 5000);
        QCOMPARE(timer.WaitMs(), 600000);
        // Drops the ten-minute wait from outside the handler. Later ticks ask for nothing, so the
        // count can reach 5 in time only if the period is back.
        timer.TickAtPeriod();
        QCOMPARE(timer.WaitMs(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(count >= 5, 5000);
    }

    // Disabled, it neither ticks nor watches the user.
    void disabledWhileWaiting()
    {
        platform::TTimer timer;
        timer.SetInterval(1);
        int count = 0;
        timer.SetOnTimer([&](QObject*) {
            ++count;
            timer.WaitBeforeNextTick(600000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 1, 5000);
        timer.SetEnabled(false);
        QCOMPARE(timer.WaitMs(), -1);
        QVERIFY(!timer.IsTicking());
        QObject receiver;
        QEvent press(QEvent::KeyPress);
        QCoreApplication::sendEvent(&receiver, &press);
        // These passes would deliver a wake if the key press had scheduled one.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(count, 1);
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
