// The ring seen: the main window's notices on the desktop, through a fake notification
// server on a private session bus, and its cue. One notice per end, replaced by each run of
// a repeating countdown, withdrawn when the ring is silenced in the window; "Arrêter" on
// the notice silences as End does; a server that is missing or slow costs the ring nothing.
#include "mainwintest.h"
#include "platform/gui/notification.h"
#include "tests/support/fakenotifications.h"
#include "tests/support/privatebus.h"
#include "tests/support/timerdriver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace mainwin_tests;
using testing_support::CountingBeep;
using testing_support::FakeNotifications;
using testing_support::PrivateBus;
using testing_support::TimerDriver;
using Answer = FakeNotifications::Answer;
using Kind = platform::BeepKind;

namespace {

const QString kEnd10 = QStringLiteral("Minuterie terminée 12:00:10");

// What the server received, drawn as a desktop would show it, for people to look at.
void DrawNotice(const FakeNotifications::Call& call, const QString& file)
{
    QWidget popup;
    popup.setWindowTitle(QStringLiteral("Notification reçue par le serveur de test"));
    auto* column = new QVBoxLayout(&popup);
    auto* summary = new QLabel(QStringLiteral("<b>%1</b>").arg(call.summary));
    column->addWidget(summary);
    column->addWidget(new QLabel(call.body));
    auto* row = new QHBoxLayout;
    for (int i = 0; i + 1 < call.actions.size(); i += 2)
        if (call.actions[i] != platform::kNoticeClick)
            row->addWidget(new QPushButton(call.actions[i + 1]));
    column->addLayout(row);
    popup.resize(320, 110);
    popup.show();
    QDir().mkpath(QStringLiteral(TOCALIS_SCREENSHOT_DIR));
    popup.grab().save(QStringLiteral(TOCALIS_SCREENSHOT_DIR "/") + file);
}

}  // namespace

class TestRing : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotifications> server;
    std::unique_ptr<Env> env;
    std::unique_ptr<TimerDriver> timers;
    std::unique_ptr<platform::ScopedTimersByHand> byHand;
    TSDIAppForm* w = nullptr;

    static long long Now() { return CountingBeep::NowMs(); }
    const FakeNotifications::Call& Last() const { return server->calls.back(); }
    bool Calls(int n)
    {
        return QTest::qWaitFor([&] { return int(server->calls.size()) >= n; }) &&
               int(server->calls.size()) == n;
    }

    // A countdown of `seconds`, started at 12:00:00.
    void Countdown(int seconds, bool repeat = false, bool continuous = false)
    {
        w->chrono->RepetMinut = repeat;
        w->chrono->SonContinu = continuous;
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(QStringLiteral("00h 00' %1\"").arg(seconds, 2, 10, QChar(u'0')));
        Click(w->StartStopBtn);
        QCOMPARE(w->chrono->Mode, Tmode::MReboursStart);
    }
    // Time passes to just past the end of a run of `seconds`.
    void RunOut(int seconds) { timers->Pass(seconds * 1000L + 20); }
    bool CueOn() const { return w->SonnerieVisible() && w->TimerSonnerie->IsTicking(); }
    bool CueOff() const { return !w->SonnerieVisible() && !w->TimerSonnerie->IsTicking(); }

private slots:
    void initTestCase()
    {
        bus = std::make_unique<PrivateBus>();
        TOCALIS_REQUIRE_BUS(*bus);
        bus->BecomeSessionBus();
    }
    void init()
    {
        server = std::make_unique<FakeNotifications>(bus->Address());
        QVERIFY(server->Register());
        // The cue blinks on the test's clock, not on the speed of the machine.
        byHand = std::make_unique<platform::ScopedTimersByHand>(true);
        env = std::make_unique<Env>();
        w = env->Open();
        w->chrono->SonHP = true;
        timers = std::make_unique<TimerDriver>(env->clock, *w->chrono);
        timers->Drive(w->TimerSonnerie);
    }
    void cleanup()
    {
        timers.reset();
        env.reset();
        byHand.reset();
        server.reset();
        w = nullptr;
    }

    void countdownEnd()
    {
        Countdown(10);
        RunOut(10);
        QVERIFY(Calls(1));
        const FakeNotifications::Call& call = Last();
        QCOMPARE(call.member, QStringLiteral("Notify"));
        QCOMPARE(call.appName, QStringLiteral("Tocalis"));
        QCOMPARE(call.summary, QStringLiteral("Tocalis"));
        QCOMPARE(call.body, kEnd10);
        QVERIFY(call.actions.contains(QStringLiteral("Arrêter")));
        QVERIFY(call.actions.contains(platform::kNoticeClick));
        QVERIFY(CueOn());
        TickUi(w);
        QVERIFY(SaveScreenshot(w, QStringLiteral("ring_cue.png")));
        DrawNotice(call, QStringLiteral("ring_notice_recorded.png"));
        // Nothing more while it rings on.
        timers->Pass(2000);
        w->TimerSonnerie->Timer();
        QVERIFY(!w->SonnerieVisible());  // the cue blinks
        w->TimerSonnerie->Timer();
        QVERIFY(w->SonnerieVisible());
        Press(w, Qt::Key_End);
        QVERIFY(Calls(2));
        QCOMPARE(Last().member, QStringLiteral("CloseNotification"));
    }

    // Each run of a repeating countdown rings: its notice is replaced, never added to.
    void repeatReplaces()
    {
        Countdown(10, true);
        for (int run = 1; run <= 3; ++run) {
            RunOut(10);
            QVERIFY(Calls(run));
            QVERIFY(Last().body.endsWith(QStringLiteral(":%1").arg(run * 10)));
        }
        QCOMPARE(int(w->chrono->NbRepet), 4);
        QCOMPARE(server->calls.front().id, 0u);
        for (size_t i = 1; i < server->calls.size(); ++i) {
            QCOMPARE(server->calls[i].member, QStringLiteral("Notify"));
            QCOMPARE(server->calls[i].id, 1u);
        }
        QCOMPARE(server->open.size(), 1);
        QVERIFY(CueOn());
    }

    // Every way the window silences or ends the ring withdraws the notice and ends the cue.
    void silencedInTheWindow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addRow("End") << "End";
        QTest::addRow("Delete") << "Delete";
        QTest::addRow("Space") << "Space";
        QTest::addRow("Enter stops the repeating countdown") << "Enter";
        QTest::addRow("Chrono") << "ChronoBtn";
    }
    void silencedInTheWindow()
    {
        QFETCH(QString, action);
        Countdown(10, true, true);
        RunOut(10);
        QVERIFY(Calls(1));
        QVERIFY(w->chrono->Sonne());
        const std::pair<const char*, Qt::Key> keys[] = {{"End", Qt::Key_End},
                                                        {"Delete", Qt::Key_Delete},
                                                        {"Space", Qt::Key_Space},
                                                        {"Enter", Qt::Key_Return}};
        bool pressed = false;
        for (const auto& [name, key] : keys)
            if (action == QLatin1String(name)) {
                Press(w, key);
                pressed = true;
            }
        if (!pressed)
            Click(w->findChild<QWidget*>(action));
        QVERIFY(!w->chrono->Sonne());
        QVERIFY(Calls(2));
        QCOMPARE(Last().member, QStringLiteral("CloseNotification"));
        QCOMPARE(Last().id, 1u);
        QVERIFY(server->open.isEmpty());
        QVERIFY(CueOff());
    }

    // A single ring, played out, ends with the user's next command: the cue stops blinking
    // and the notice goes, also through a new countdown.
    void singleRingEndsWithACommand_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addRow("a new countdown") << "StartStopBtn";
        QTest::addRow("the stopwatch chosen") << "ChronoBtn";
        QTest::addRow("the countdown chosen again") << "MinutBtn";
    }
    void singleRingEndsWithACommand()
    {
        QFETCH(QString, action);
        Countdown(5);
        RunOut(5);
        QVERIFY(Calls(1));
        timers->Pass(3000);  // its beeps are over
        QVERIFY(CueOn() || w->TimerSonnerie->IsTicking());
        Click(w->findChild<QWidget*>(action));
        QVERIFY(!w->chrono->Sonne());
        QVERIFY(CueOff());
        QVERIFY(Calls(2));
        QCOMPARE(Last().member, QStringLiteral("CloseNotification"));
        QVERIFY(server->open.isEmpty());
        // A new countdown runs on without the last one's cue.
        timers->Pass(1000);
        QVERIFY(CueOff());
    }

    // The cue blinks by painting the client's background alone: no control is given a new
    // palette, for which the style would draw and keep its pictures anew at every blink (the
    // memory of a ring left for an hour grew by that). What is shown is the cue's colour.
    void cueBlinksWithoutNewPalettes()
    {
        Countdown(2, true, true);
        RunOut(2);
        QVERIFY(CueOn());
        QList<qint64> keys;
        for (QWidget* control : w->centralWidget()->findChildren<QWidget*>())
            keys << control->palette().cacheKey();
        const qint64 client = w->centralWidget()->palette().cacheKey();
        for (int blink = 0; blink < 20; ++blink) {
            w->TimerSonnerie->Timer();
            const QImage shot = w->centralWidget()->grab().toImage();
            const QColor corner = shot.pixelColor(1, shot.height() - 2);
            QCOMPARE(corner == TSDIAppForm::CouleurSonnerie(), w->SonnerieVisible());
        }
        QList<qint64> after;
        for (QWidget* control : w->centralWidget()->findChildren<QWidget*>())
            after << control->palette().cacheKey();
        QCOMPARE(after, keys);
        QCOMPARE(w->centralWidget()->palette().cacheKey(), client);
    }

    // "Arrêter" on the notice silences as End does: the continuous ring stops within one beep.
    void stopOnTheNotice()
    {
        Countdown(5, false, true);
        RunOut(5);
        QVERIFY(Calls(1));
        QVERIFY(timers->BeepTimer()->IsTicking());
        QVERIFY(timers->PassIntoPeriod(platform::kBeepMs / 2));
        server->Invoke(server->lastId, QStringLiteral("stop"));
        QTRY_VERIFY(!w->chrono->Sonne());
        const long long at = Now();
        QVERIFY(!timers->BeepTimer()->IsTicking());
        timers->Pass(2000);
        QCOMPARE(env->beeps.HeardFrom(at + 1, Kind::Ring), 0);
        QVERIFY(env->beeps.SoundEndMs(Kind::Ring) <= at + platform::kBeepMs);
        QVERIFY(CueOff());
        // Withdrawn as every silencing withdraws it: a server may keep a notice after an
        // action (dunst does).
        QVERIFY(Calls(2));
        QCOMPARE(Last().member, QStringLiteral("CloseNotification"));
        QCOMPARE(Last().id, 1u);
        QCOMPARE(w->chrono->Mode, Tmode::MREboursStop);
    }

    // The alarm has its own notice, beside the countdown's; silencing takes both off.
    void alarmBesideCountdown()
    {
        w->chrono->TAlarm = env->clock.TimeOfDay() + Seconds(5);
        w->chrono->ActiveAlarm = true;
        Countdown(10);
        timers->Pass(5000);
        QVERIFY(Calls(1));
        QCOMPARE(Last().body, QStringLiteral("Réveil 12:00:05"));
        RunOut(5);
        QVERIFY(Calls(2));
        QCOMPARE(Last().body, kEnd10);
        QCOMPARE(Last().id, 0u);  // a second notice, not the alarm's replaced
        Press(w, Qt::Key_Delete);
        QVERIFY(Calls(4));
        QCOMPARE(server->calls[2].member, QStringLiteral("CloseNotification"));
        QCOMPARE(server->calls[3].member, QStringLiteral("CloseNotification"));
        QVERIFY(server->open.isEmpty());
    }

    // A server that never answers: the ring and the window go on, the runs of a repeating
    // countdown wait as one notice, which replaces the first once the server answers.
    void serverThatDoesNotAnswer()
    {
        server->SetAnswer(Answer::Hold);
        Countdown(10, true);
        RunOut(10);
        QVERIFY(Calls(1));
        const long long at = Now();
        RunOut(10);
        RunOut(10);
        QCOMPARE(int(w->chrono->NbRepet), 4);
        QVERIFY(env->beeps.HeardFrom(at, Kind::Ring) >= 2 * 20);
        QVERIFY(CueOn());
        QCOMPARE(int(server->calls.size()), 1);
        server->SetAnswer(Answer::Now);
        server->Release();
        QVERIFY(Calls(2));
        QCOMPARE(Last().id, 1u);
        QVERIFY(Last().body.endsWith(QLatin1String("12:00:30")));
    }

    // No notification service on the bus: rung, heard and seen all the same, and silenced.
    void noService()
    {
        server->Unregister();
        Countdown(10);
        const long long at = Now();
        RunOut(10);
        QVERIFY(CueOn());
        timers->Pass(3000);
        QVERIFY(env->beeps.HeardFrom(at, Kind::Ring) >= 20);
        Press(w, Qt::Key_End);
        QVERIFY(CueOff());
        QVERIFY(env->boxes.empty());
        QVERIFY(server->calls.empty());
    }
};

QTEST_MAIN(TestRing)
#include "tst_mainwin_ring.moc"
