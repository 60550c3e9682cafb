// Where the windows open on a screen too small for their designed places: built for a small
// screen under openbox and without a window manager (which moves nothing into view), and for
// a 1280 x 900 screen at a scale of 2 under openbox (the test's environment sets
// QT_SCALE_FACTOR), and an 800 x 600 one at 2. Every window's frame lies inside the screen,
// and a window keeps its designed coordinate along each direction in which it fits. The main
// window, which can be made narrower, is made so: it fits whole.
#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "mainwin/forms.h"
#include "mainwintest.h"
#include "tests/support/xsession.h"

#include <QScreen>
#include <cstdlib>

using namespace mainwin_tests;
using namespace testing_support;

namespace {

constexpr int kWaitMs = 30000;
const testing_support::XSessionOptions kSession =
    testing_support::xsession::FromEnvironment({QSize(400, 300), true});
const QSize kScreen = kSession.screen;

// One axis of a frame in the screen's pixels: inside the screen where it fits, from its start
// where it does not; and, where `designed` is given and it fits, at that place. At a scale
// of 2 a frame of odd pixels rounds to the program's pixels either way: one is allowed.
bool AxisPlaced(int start, int length, int screen, int placed, int designed, int size, int area,
                bool fits)
{
    if (length > screen)
        return !fits && start == 0;
    if (start < 0 || start + length > screen)
        return false;
    return designed < 0 || size >= area || std::abs(placed - std::min(designed, area - size)) <= 1;
}

}  // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;

    // What the server has, in the screen's own pixels.
    static QRect Frame(QWidget* w) { return xsession::FrameGeometry(w->winId()); }

    bool Framed(QWidget* w)
    {
        return QTest::qWaitFor(
            [&] {
                return xsession::IsMapped(w->winId()) &&
                       (!xsession::HasWindowManager() ||
                        Frame(w).height() > xsession::ClientGeometry(w->winId()).height());
            },
            kWaitMs);
    }

    // The frame in the screen (the server's view, in its pixels) and, along the directions
    // in which it fits, at its designed place (the program's view, in its pixels); -1: any
    // place inside the screen will do.
    void CheckPlaced(QWidget* w, QPoint designed, bool fits = false)
    {
        QVERIFY(Framed(w));
        const auto placed = [&] {
            const QRect f = Frame(w);
            const QRect g = w->frameGeometry();
            const QSize area = qApp->primaryScreen()->availableGeometry().size();
            return AxisPlaced(f.x(), f.width(), kScreen.width(), g.x(), designed.x(), g.width(),
                              area.width(), fits) &&
                   AxisPlaced(f.y(), f.height(), kScreen.height(), g.y(), designed.y(), g.height(),
                              area.height(), fits);
        };
        if (!QTest::qWaitFor(placed, kWaitMs))
            QFAIL(
                qPrintable(QStringLiteral("%1: frame %2,%3 %4x%5 on a %6x%7 screen; %8 in %9")
                               .arg(w->objectName())
                               .arg(Frame(w).x())
                               .arg(Frame(w).y())
                               .arg(Frame(w).width())
                               .arg(Frame(w).height())
                               .arg(kScreen.width())
                               .arg(kScreen.height())
                               .arg(QDebug::toString(w->frameGeometry()),
                                    QDebug::toString(qApp->primaryScreen()->availableGeometry()))));
    }

private slots:
    void initTestCase()
    {
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
    }
    void init()
    {
        env.reset();
        env = std::make_unique<Env>();
    }
    void cleanup()
    {
        DestroyForms();
        env.reset();
    }

    // The main window at (258, 114), or as near as the screen allows, with or without times.
    void mainWindow_data()
    {
        QTest::addColumn<bool>("withTimes");
        QTest::addRow("no times") << false;
        QTest::addRow("with times, reopened") << true;
    }
    void mainWindow()
    {
        QFETCH(bool, withTimes);
        CreateForms(env->SettingsDir());
        if (withTimes) {
            Laps(*env, SDIAppForm, {100});
            QCOMPARE(SDIAppForm->Rapport, 0.8L);
        }
        SDIAppForm->show();
        CheckPlaced(SDIAppForm, QPoint(258, 114), true);
        // Still whole: its height follows its width, once the window manager has given it.
        QTRY_COMPARE_WITH_TIMEOUT(
            SDIAppForm->TailleExterieure().height(),
            Proportional(SDIAppForm->TailleExterieure().width(), double(SDIAppForm->Rapport)),
            kWaitMs);
        QVERIFY(SDIAppForm->TailleExterieure().width() >= TSDIAppForm::kLargeurMinimale);
    }

    // Each dialog centred on the screen, its frame inside it even where it is larger.
    void dialogs()
    {
        CreateForms(env->SettingsDir());
        SDIAppForm->show();
        QVERIFY(Framed(SDIAppForm));
        for (QWidget* d : QList<QWidget*>{AboutBox, MinuterieDlg, ReveilDlg, preferencesDlg}) {
            d->show();
            CheckPlaced(d, QPoint(-1, -1));
            d->hide();
        }
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestPlacement, kSession)
#include "tst_mainwin_placement.moc"
