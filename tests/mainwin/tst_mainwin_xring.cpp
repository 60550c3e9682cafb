// The ring seen under a real window manager: the urgency hint while the window is behind
// another program's, the cue on the screen with the display unchanged, and a click on the
// desktop notice bringing the window to the front. The notices go through a fake server on
// a private session bus; the other program is xmessage, another X client.
#include "mainwintest.h"
#include "platform/gui/notification.h"
#include "tests/support/fakenotifications.h"
#include "tests/support/privatebus.h"
#include "tests/support/timerdriver.h"
#include "tests/support/xsession.h"

#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

using namespace mainwin_tests;
using namespace testing_support;

namespace {

// How long a busy machine may take to hand on what the server sent.
constexpr int kPatience = 20000;

const QColor kSilver(0xC0, 0xC0, 0xC0);

}  // namespace

class TestXRing : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotifications> server;
    std::unique_ptr<Env> env;
    std::unique_ptr<TimerDriver> timers;
    QProcess other;
    TSDIAppForm* w = nullptr;

    quintptr Id() const { return quintptr(w->winId()); }

    // Another program's window comes up and takes the focus from the main window; by
    // default it covers it.
    bool OtherProgramInFront(const QString& geometry = QStringLiteral("800x600+0+0"))
    {
        other.start(QStandardPaths::findExecutable(QStringLiteral("xmessage")),
                    {QStringLiteral("-geometry"), geometry, QStringLiteral("un autre programme")});
        return other.waitForStarted(kPatience) &&
               QTest::qWaitFor(
                   [this] {
                       const quintptr active = xsession::ActiveWindow();
                       return active != 0 && active != Id() && !w->isActiveWindow();
                   },
                   kPatience);
    }
    // A 5-second countdown, run out: it rings.
    void Ring(bool continuous = true)
    {
        w->chrono->SonContinu = continuous;
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(QStringLiteral("00h 00' 05\""));
        Click(w->StartStopBtn);
        timers->Pass(5020);
        TickUi(w);  // the buttons and the run counter as they are 200 ms on
        QVERIFY(w->chrono->Sonne());
    }
    QImage Screen() const { return w->screen()->grabWindow(0).toImage(); }
    // A point of the window's own background, in screen pixels.
    QPoint Background() const
    {
        QWidget* client = w->centralWidget();
        const QPoint local(3, client->height() - 3);
        return client->childAt(local) ? QPoint() : client->mapToGlobal(local);
    }

private slots:
    void initTestCase()
    {
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
        if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
            QSKIP("xmessage is not installed");
        bus = std::make_unique<PrivateBus>();
        TOCALIS_REQUIRE_BUS(*bus);
        bus->BecomeSessionBus();
    }
    void init()
    {
        server = std::make_unique<FakeNotifications>(bus->Address());
        QVERIFY(server->Register());
        env = std::make_unique<Env>();
        w = env->Open();
        w->chrono->SonHP = true;
        timers = std::make_unique<TimerDriver>(env->clock, *w->chrono);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanup()
    {
        other.kill();
        other.waitForFinished();
        timers.reset();
        env.reset();
        server.reset();
        w = nullptr;
    }

    // Behind another program, the window asks for attention while it rings, and stops
    // asking when the ring is silenced from its notice, the other program still in front.
    void urgentUntilSilenced()
    {
        QVERIFY(OtherProgramInFront());
        QVERIFY(!xsession::AsksAttention(Id()));
        Ring();
        QTRY_VERIFY_WITH_TIMEOUT(xsession::AsksAttention(Id()), kPatience);
        QVERIFY(QTest::qWaitFor([&] { return !server->calls.empty(); }, kPatience));
        server->Invoke(server->lastId, QStringLiteral("stop"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->chrono->Sonne(), kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(!xsession::AsksAttention(Id()), kPatience);
        QVERIFY(xsession::ActiveWindow() != Id());
    }

    // The user comes to the window while it rings: the hint has done its work and goes; the
    // cue stays until the ring is silenced. Rung while active, the window asks nothing.
    void lookedAtWhileRinging()
    {
        Ring();
        QVERIFY(w->SonnerieVisible());
        QVERIFY(!xsession::AsksAttention(Id()));
        Press(w, Qt::Key_End);
        QVERIFY(OtherProgramInFront(QStringLiteral("300x200+900+700")));  // beside it
        Ring();
        QTRY_VERIFY_WITH_TIMEOUT(xsession::AsksAttention(Id()), kPatience);
        xsession::Click(w->LabelHeure1->mapToGlobal(w->LabelHeure1->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(!xsession::AsksAttention(Id()), kPatience);
        QVERIFY(w->chrono->Sonne());
        QVERIFY(w->TimerSonnerie->IsTicking());
    }

    // On the screen: the background blinks between the cue's colour and silver; not one
    // pixel of the display changes with it.
    void cueOnScreen()
    {
        const QPoint background = Background();
        QVERIFY(!background.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(Screen().pixelColor(background), kSilver, kPatience);
        Ring();
        const QRect display(w->LabelHeure1->mapToGlobal(QPoint(0, 0)), w->LabelHeure1->size());
        QImage withCue, withoutCue;
        const auto bothPhases = [&] {
            const QImage screen = Screen();
            const QColor at = screen.pixelColor(background);
            if (at == TSDIAppForm::CouleurSonnerie() && withCue.isNull())
                withCue = screen.copy(display);
            else if (at == kSilver && !withCue.isNull())
                withoutCue = screen.copy(display);
            return !withoutCue.isNull();
        };
        QVERIFY(QTest::qWaitFor(bothPhases, kPatience));
        QCOMPARE(withCue, withoutCue);

        const auto cue = [&] {
            return Screen().pixelColor(background) == TSDIAppForm::CouleurSonnerie();
        };
        QVERIFY(QTest::qWaitFor(cue, kPatience));
        QDir().mkpath(QStringLiteral(TOCALIS_SCREENSHOT_DIR));
        Screen()
            .copy(xsession::FrameGeometry(Id()))
            .save(QStringLiteral(TOCALIS_SCREENSHOT_DIR "/ring_cue_x11.png"));
        Press(w, Qt::Key_Space);
        QVERIFY(!w->TimerSonnerie->IsTicking());
        QTRY_COMPARE_WITH_TIMEOUT(Screen().pixelColor(background), kSilver, kPatience);
        QVERIFY(!w->SonnerieVisible());
    }

    // A click on the notice brings the window up from behind another program, or from the
    // task bar; the ring goes on until silenced.
    void clickOnTheNoticeRaises_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::addRow("behind another program") << false;
        QTest::addRow("minimised") << true;
    }
    void clickOnTheNoticeRaises()
    {
        QFETCH(bool, minimised);
        QVERIFY(OtherProgramInFront());
        if (minimised) {
            w->showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(!xsession::IsMapped(Id()), kPatience);
        }
        Ring();
        QVERIFY(QTest::qWaitFor([&] { return !server->calls.empty(); }, kPatience));
        server->Invoke(server->lastId, platform::kNoticeClick);
        QTRY_VERIFY_WITH_TIMEOUT(xsession::ActiveWindow() == Id(), kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), kPatience);
        QVERIFY(xsession::IsMapped(Id()));
        QVERIFY(!w->isMinimized());
        QVERIFY(w->chrono->Sonne());
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestXRing, QSize(1280, 1024), true)
#include "tst_mainwin_xring.moc"
