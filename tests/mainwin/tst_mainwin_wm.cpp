// The main window under a real window manager (openbox on a private Xvfb): drags of its
// frame with the mouse, its minimum size, maximise and restore, its first place, minimise.
#include "mainwintest.h"
#include "tests/support/xsession.h"

#include <QEventLoop>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

using namespace mainwin_tests;
using namespace testing_support;

namespace {

// The window manager and the server answer in their own time on a busy machine; a wait ends
// as soon as its condition holds.
constexpr int kWaitMs = 30000;

}  // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TSDIAppForm* w = nullptr;

    quintptr Id() const { return w->winId(); }
    QRect Frame() const { return xsession::FrameGeometry(Id()); }

    // The frame as the window manager has it once it has settled on the window's size; says
    // what it saw when it does not.
    bool Settled(int width, double rapport)
    {
        const bool settled = QTest::qWaitFor(
            [&] {
                const QRect f = Frame();
                return f.width() == width && f.height() == Proportional(width, rapport) &&
                       w->TailleExterieure() == f.size();
            },
            kWaitMs);
        if (!settled)
            qWarning() << "expected" << width << "x" << Proportional(width, rapport) << "frame"
                       << Frame() << "window" << w->frameGeometry() << w->geometry()
                       << w->windowState() << "limits" << w->minimumSize() << w->maximumSize()
                       << "hint" << xsession::MinimumSizeHint(Id()) << "mapped"
                       << xsession::IsMapped(Id());
        return settled;
    }

    void RecordTimes()
    {
        Click(w->StartStopBtn);
        env->clock.Advance(100);
        Click(w->TInterBtn);
        QCOMPARE(w->Rapport, 0.8L);
    }

    // Drags the frame's right edge (or its bottom-right grip) by dx, as a hand does, and lets
    // go once the frame has followed the pointer (or after a while).
    void DragRightEdge(int dx, int expectedWidth, bool corner = false)
    {
        const QRect f = Frame();
        const QPoint from =
            corner ? f.bottomRight() - QPoint(2, 2) : QPoint(f.right(), f.center().y());
        const QPoint to = from + QPoint(dx, corner ? dx / 2 : 0);
        xsession::WaitPastDoubleClickTime();
        xsession::MoveMouse(from);
        xsession::ButtonDown();
        for (int i = 1; i <= 12; ++i) {
            xsession::MoveMouse(from + (to - from) * i / 12);
            QTest::qWait(10);
        }
        (void)QTest::qWaitFor([&] { return Frame().width() == expectedWidth; }, kWaitMs);
        xsession::ButtonUp();
    }

    // The width the window manager ends a drag on: a window that asks for its height while it
    // is dragged may have the width of a motion or two before the last, which is the window
    // manager's affair. Fails unless the frame is in proportion at that width.
    int SettledAfterDrag(double rapport)
    {
        const bool settled = QTest::qWaitFor(
            [&] {
                const QRect f = Frame();
                return f.height() == Proportional(f.width(), rapport) &&
                       w->TailleExterieure() == f.size();
            },
            kWaitMs);
        if (!settled)
            qWarning() << "out of proportion: frame" << Frame() << "window" << w->frameGeometry();
        return settled ? Frame().width() : -1;
    }

    // What the user needs to read the window: every control in the client area with a size,
    // the four menus on the bar, and the display's digits inside their boxes.
    void CheckReadable()
    {
        QVERIFY(xsession::IsMapped(Id()));
        QVERIFY(w->isVisible());
        const QRect client = w->centralWidget()->rect();
        QList<QWidget*> shown{w->ChronoBtn,    w->MinutBtn,  w->LabelHeure1,
                              w->StartStopBtn, w->TInterBtn, w->AZeroBtn};
        if (w->StringGrid1 && w->StringGrid1->isVisible())
            shown << w->StringGrid1 << w->LabelMoyenne << w->LabelMoy;
        for (QWidget* c : shown) {
            QVERIFY2(c->width() > 0 && c->height() > 0, qPrintable(c->objectName()));
            QVERIFY2(client.contains(c->geometry()), qPrintable(c->objectName()));
        }
        QMenuBar* bar = w->menuBar();
        for (QAction* entry : {w->FileMenu, w->Edition1, w->Options1, w->Help1})
            QVERIFY2(bar->rect().contains(bar->actionGeometry(entry)), qPrintable(entry->text()));
        for (QLabel* digits : {w->LabelHeure1->LabelH, w->LabelHeure1->LabelC}) {
            const QFontMetrics m(digits->font());
            QVERIFY(m.horizontalAdvance(QStringLiteral("00")) <= digits->width());
            QVERIFY(m.ascent() + m.tightBoundingRect(QStringLiteral("00")).bottom() <
                    digits->height());
        }
    }

private slots:
    void initTestCase()
    {
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
        QVERIFY(xsession::HasWindowManager());
    }
    void init()
    {
        env.reset();  // the last one's settings go before the next are made
        env = std::make_unique<Env>();
        w = env->Open();
        QTRY_VERIFY_WITH_TIMEOUT(xsession::IsMapped(Id()), kWaitMs);
        // Framed: the window manager's title bar is part of the outer size.
        QTRY_VERIFY_WITH_TIMEOUT(Frame().height() > xsession::ClientGeometry(Id()).height(),
                                 kWaitMs);
        QVERIFY(Settled(w->TailleExterieure().width(), 0.5));
        // At its designed place, which fits this screen.
        QTRY_COMPARE_WITH_TIMEOUT(Frame().topLeft(), QPoint(258, 114), kWaitMs);
    }
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    // Dragged far narrower than anything readable, the window stops at its minimum width,
    // stays mapped and keeps its proportion; dragged back, it grows again.
    void dragNarrowStopsAtTheMinimum_data()
    {
        QTest::addColumn<bool>("withTimes");
        QTest::addColumn<bool>("corner");
        QTest::addRow("right edge") << false << false;
        QTest::addRow("bottom-right grip") << false << true;
        QTest::addRow("right edge, with times") << true << false;
    }
    void dragNarrowStopsAtTheMinimum()
    {
        QFETCH(bool, withTimes);
        QFETCH(bool, corner);
        const double rapport = withTimes ? 0.8 : 0.5;
        if (withTimes) {
            RecordTimes();
            QVERIFY(Settled(Frame().width(), rapport));
        }
        DragRightEdge(-Frame().width() + 20, 280, corner);
        QVERIFY(Settled(280, rapport));
        CheckReadable();
        // The window manager is told: it refuses anything narrower.
        QCOMPARE(xsession::MinimumSizeHint(Id()).width(), 280 - FrameExtra(w).width());

        DragRightEdge(200, 480, corner);
        const int width = SettledAfterDrag(rapport);
        QVERIFY2(width > 280 && width <= 480, qPrintable(QString::number(width)));
        CheckReadable();
    }

    // While the width is dragged, the window answers a size the window manager gives with
    // one correction at most: in proportion, never twice in a row, never more often than the
    // window manager resizes; and the drag ends in proportion.
    void heightFollowsWidthWhileDragged_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addRow("wider") << 300;
        QTest::addRow("narrower") << -120;
    }
    void heightFollowsWidthWhileDragged()
    {
        QFETCH(int, dx);
        const int start = Frame().width();
        SizeRecorder recorder(w);
        DragRightEdge(dx, start + dx);
        const int width = SettledAfterDrag(0.5);
        QVERIFY(width > 0);
        // Towards the pointer, as far as the window manager followed it.
        QVERIFY2(
            dx > 0 ? width > start && width <= start + dx : width < start && width >= start + dx,
            qPrintable(QString::number(width)));
        QCoreApplication::processEvents();
        int given = 0, corrections = 0;
        bool lastWasCorrection = false;
        for (const SizeRecorder::Size& s : recorder.sizes) {
            if (s.fromSystem) {
                ++given;
                lastWasCorrection = false;
                continue;
            }
            QVERIFY2(!lastWasCorrection, "two corrections in a row");
            QCOMPARE(s.outer.height(), Proportional(s.outer.width(), 0.5));
            ++corrections;
            lastWasCorrection = true;
        }
        QVERIFY(given >= 2);  // the window manager followed the drag step by step
        QVERIFY2(
            corrections <= given,
            qPrintable(QStringLiteral("%1 corrections for %2 sizes").arg(corrections).arg(given)));
        QVERIFY(!recorder.sizes.isEmpty());
        QCOMPARE(recorder.sizes.last().outer, QSize(width, Proportional(width, 0.5)));
    }

    // Dragging the bottom edge alone changes nothing that lasts.
    void heightAloneSnapsBack()
    {
        const QRect before = Frame();
        const QPoint from(before.center().x(), before.bottom());
        xsession::WaitPastDoubleClickTime();
        xsession::Drag(from, from + QPoint(0, 150), 10);
        QVERIFY(Settled(before.width(), 0.5));
        QCOMPARE(Frame(), before);
    }

    // Maximised, the window takes the screen's width and the rule's height for it; restored,
    // it comes back to the size and place it had.
    void maximiseAndRestore_data()
    {
        QTest::addColumn<bool>("withTimes");
        QTest::addRow("no times") << false;
        QTest::addRow("with times") << true;
    }
    void maximiseAndRestore()
    {
        QFETCH(bool, withTimes);
        const double rapport = withTimes ? 0.8 : 0.5;
        if (withTimes)
            RecordTimes();
        QVERIFY(Settled(Frame().width(), rapport));
        const QRect before = Frame();
        const QRect screen = w->screen()->availableGeometry();

        xsession::DoubleClick(QPoint(before.center().x(), before.top() + 8));
        QTRY_VERIFY_WITH_TIMEOUT(xsession::IsMaximized(Id()), kWaitMs);
        QVERIFY(Settled(screen.width(), rapport));
        QCOMPARE(Frame().topLeft(), screen.topLeft());
        QVERIFY(w->isMaximized());
        CheckReadable();

        xsession::DoubleClick(QPoint(screen.center().x(), Frame().top() + 8));
        QTRY_VERIFY_WITH_TIMEOUT(!xsession::IsMaximized(Id()), kWaitMs);
        QVERIFY(Settled(before.width(), rapport));
        QTRY_COMPARE_WITH_TIMEOUT(Frame(), before, kWaitMs);
    }

    // The first lap and the reset change the proportion of a maximised window too, and it
    // stays maximised.
    void lapWhileMaximised()
    {
        const QRect screen = w->screen()->availableGeometry();
        xsession::DoubleClick(QPoint(Frame().center().x(), Frame().top() + 8));
        QTRY_VERIFY_WITH_TIMEOUT(xsession::IsMaximized(Id()), kWaitMs);
        QVERIFY(Settled(screen.width(), 0.5));
        RecordTimes();
        QVERIFY(Settled(screen.width(), 0.8));
        Click(w->StartStopBtn);
        Click(w->AZeroBtn);
        QVERIFY(Settled(screen.width(), 0.5));
        QVERIFY(xsession::IsMaximized(Id()));
        CheckReadable();
    }

    // Minimised by the window manager, the window shows nothing: its component sleeps with
    // no time limit, stopped or running (a start while minimised is still read and shown),
    // and ticks at its period again as soon as the window is back.
    void minimisedTheComponentSleeps()
    {
        const auto passOfTheLoop = [] {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        };
        w->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!xsession::IsMapped(Id()), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!w->chrono->EnVue, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->chrono->WaitMs(), platform::TTimer::kNoTimeLimit, kWaitMs);

        Click(w->StartStopBtn);
        QCOMPARE(w->chrono->Mode, Tmode::MChronoStart);
        env->clock.Advance(150);
        passOfTheLoop();
        QTRY_COMPARE_WITH_TIMEOUT(w->chrono->Sec, QStringLiteral("01"), kWaitMs);
        QCOMPARE(w->chrono->WaitMs(), platform::TTimer::kNoTimeLimit);

        w->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(xsession::IsMapped(Id()), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(w->chrono->EnVue, kWaitMs);
        passOfTheLoop();
        QTRY_COMPARE_WITH_TIMEOUT(w->chrono->WaitMs(), -1, kWaitMs);
        QVERIFY(Settled(Frame().width(), 0.5));
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestWindowManager, QSize(1280, 1024), true)
#include "tst_mainwin_wm.moc"
