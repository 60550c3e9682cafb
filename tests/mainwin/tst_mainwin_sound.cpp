// What the keys and buttons of the window are heard as, through the beep double that plays
// its queue as the tone beep does: a split taken with Space beeps although Space also
// silences, and each key or button that ends a ring ends its sound within one beep.
#include "mainwintest.h"
#include "tests/support/timerdriver.h"

using namespace mainwin_tests;
using testing_support::CountingBeep;
using testing_support::TimerDriver;
using Kind = platform::BeepKind;

class TestSound : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    std::unique_ptr<TimerDriver> timers;
    TSDIAppForm* w = nullptr;

    static long long Now() { return CountingBeep::NowMs(); }

    // The alarm rings the speaker continuously from now on, in whatever mode the window is.
    void RingAlarm()
    {
        w->chrono->SonHP = true;
        w->chrono->SonContinu = true;
        w->chrono->TAlarm = env->clock.TimeOfDay() + Seconds(0.05);
        w->chrono->ActiveAlarm = true;
        timers->Pass(100);
        w->chrono->ActiveAlarm = false;
        QVERIFY(timers->BeepTimer()->IsTicking());
        timers->Pass(1000);
        QVERIFY(timers->PassIntoPeriod(platform::kBeepMs / 2));
        QVERIFY(env->beeps.Queued() > 0);  // the ring is heard until now, and goes on
    }

    void Setup(const QString& state)
    {
        if (state.startsWith(QLatin1String("countdown"))) {
            Click(w->MinutBtn);
            w->MaskEdit1->SetEditText(QStringLiteral("00h 01' 00\""));
            if (state == QLatin1String("countdown running"))
                Click(w->StartStopBtn);
        } else if (state == QLatin1String("stopwatch running")) {
            Click(w->StartStopBtn);
        }
        timers->Pass(500);
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        timers = std::make_unique<TimerDriver>(env->clock, *w->chrono);
        QVERIFY(timers->BeepTimer());
    }
    void cleanup()
    {
        timers.reset();
        env.reset();
        w = nullptr;
    }

    // Space runs the split, then silences: the split's beep is heard all the same.
    void spaceSplitIsHeard_data()
    {
        QTest::addColumn<bool>("ringing");
        QTest::addRow("nothing ringing") << false;
        QTest::addRow("while the alarm rings") << true;
    }
    void spaceSplitIsHeard()
    {
        QFETCH(bool, ringing);
        Setup(QStringLiteral("stopwatch running"));
        if (ringing)
            RingAlarm();
        const long long at = Now();
        Press(w, Qt::Key_Space);
        QCOMPARE(int(w->NbLignes), 1);
        timers->Pass(2000);
        QCOMPARE(env->beeps.HeardFrom(at, Kind::Command), 1);
        QVERIFY(env->beeps.SoundEndMs(Kind::Command) <= at + 2 * platform::kBeepMs);
        QCOMPARE(env->beeps.HeardFrom(at + 1, Kind::Ring), 0);
        if (ringing)
            QVERIFY(env->beeps.SoundEndMs(Kind::Ring) <= at + platform::kBeepMs);
    }

    // Every way the window ends a ring: its sound stops within one beep; a command's own
    // beep is still heard after it.
    void ringEndsWithinOneBeep_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("ownBeeps");
        QTest::addColumn<QString>("action");
        QTest::addRow("End") << "stopwatch at zero" << 0 << "End";
        QTest::addRow("Delete") << "stopwatch running" << 0 << "Delete";
        QTest::addRow("Space at zero") << "stopwatch at zero" << 0 << "Space";
        QTest::addRow("Space in the countdown") << "countdown stopped" << 0 << "Space";
        QTest::addRow("Enter stops the countdown") << "countdown running" << 1 << "Enter";
        QTest::addRow("Start/Stop stops the countdown")
            << "countdown running" << 1 << "StartStopBtn";
        QTest::addRow("Chrono from the countdown") << "countdown stopped" << 0 << "ChronoBtn";
        QTest::addRow("Chrono while the stopwatch runs") << "stopwatch running" << 0 << "ChronoBtn";
    }
    void ringEndsWithinOneBeep()
    {
        QFETCH(QString, state);
        QFETCH(QString, action);
        QFETCH(int, ownBeeps);
        Setup(state);
        RingAlarm();
        const long long at = Now();
        if (action == QLatin1String("End"))
            Press(w, Qt::Key_End);
        else if (action == QLatin1String("Delete"))
            Press(w, Qt::Key_Delete);
        else if (action == QLatin1String("Space"))
            Press(w, Qt::Key_Space);
        else if (action == QLatin1String("Enter"))
            Press(w, Qt::Key_Return);
        else
            Click(w->findChild<QWidget*>(action));
        QVERIFY(!timers->BeepTimer()->IsTicking());
        timers->Pass(3000);
        QCOMPARE(env->beeps.HeardFrom(at + 1, Kind::Ring), 0);
        QVERIFY2(env->beeps.SoundEndMs(Kind::Ring) <= at + platform::kBeepMs,
                 qPrintable(QStringLiteral("the ring sounded %1 ms on")
                                .arg(env->beeps.SoundEndMs(Kind::Ring) - at)));
        QCOMPARE(env->beeps.HeardFrom(at, Kind::Command), ownBeeps);
        QVERIFY(env->boxes.empty());
    }
};

QTEST_MAIN(TestSound)
#include "tst_mainwin_sound.moc"
