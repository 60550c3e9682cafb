// The main window natively on Wayland (weston, headless, private to this test): it appears
// in proportion, a resize is followed by one correction to the proportion's height, the
// minimum width holds, the dialogs come up over their parent, and the close writes the
// settings. What the compositor shows is read back from its screenshots.
#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "mainwintest.h"
#include "tests/support/wayland.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QWindow>

#include <cstring>

using namespace mainwin_tests;
using namespace testing_support;

namespace {

constexpr int kWaitMs = 30000;
const QSize kScreen(1280, 1024);
const QString kScreens = QStringLiteral(TOCALIS_SCREENSHOT_DIR);

// What the compositor shows once it shows `expected`, clipped by its output; the last thing
// it showed otherwise.
QRect ShownOnceItIs(const QRect& expected)
{
    QRect shown;
    (void)QTest::qWaitFor(
        [&] {
            const QImage shot = wayland::Screenshot();
            shown = wayland::Shown(shot);
            return shown == (expected & shot.rect());
        },
        kWaitMs);
    return shown;
}

// Where the compositor shows the one window there is, once it shows it at `size` (as far
// as its output shows it: the part past an edge is not seen).
QRect ShownAt(const QSize& size)
{
    QRect shown;
    (void)QTest::qWaitFor(
        [&] {
            const QImage shot = wayland::Screenshot();
            shown = wayland::Shown(shot);
            return !shown.isEmpty() && shown == (QRect(shown.topLeft(), size) & shot.rect());
        },
        kWaitMs);
    return shown;
}

// Where the compositor shows `picture` (a window's own content, as grab() paints it), once
// it does; a null rectangle if it never does.
QRect Find(const QImage& picture)
{
    const QImage wanted = picture.convertToFormat(QImage::Format_RGB32);
    QRect found;
    (void)QTest::qWaitFor(
        [&] {
            const QImage shot = wayland::Screenshot();
            const qsizetype row = wanted.width() * qsizetype(sizeof(QRgb));
            for (int y = 0; y + wanted.height() <= shot.height(); ++y) {
                for (int x = 0; x + wanted.width() <= shot.width(); ++x) {
                    int line = 0;
                    while (line < wanted.height() &&
                           std::memcmp(shot.constScanLine(y + line) + x * sizeof(QRgb),
                                       wanted.constScanLine(line), size_t(row)) == 0)
                        ++line;
                    if (line == wanted.height()) {
                        found = QRect(QPoint(x, y), wanted.size());
                        return true;
                    }
                }
            }
            return false;
        },
        kWaitMs);
    return found;
}

}  // namespace

class TestWayland : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TSDIAppForm* w = nullptr;

    // A size change that the windowing system reports, as a resize by the compositor does.
    void ResizeFromOutside(int outerWidth, int outerHeight)
    {
        const QSize extra = FrameExtra(w);
        w->windowHandle()->resize(outerWidth - extra.width(), outerHeight - extra.height());
    }

    void RecordTimes()
    {
        Click(w->StartStopBtn);
        env->clock.Advance(100);
        Click(w->TInterBtn);
        QCOMPARE(w->Rapport, 0.8L);
    }

private slots:
    void initTestCase()
    {
        if (!wayland::Active())
            QSKIP(qPrintable(wayland::SkipReason()));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    }
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
        QVERIFY(w->windowHandle()->isExposed());
    }
    void cleanup()
    {
        w = nullptr;
        env.reset();
        // The next test starts on an empty desktop.
        QTRY_VERIFY_WITH_TIMEOUT(wayland::Shown(wayland::Screenshot()).isEmpty(), kWaitMs);
    }

    // The designed client width of 425 with the decoration's borders around it, half as
    // high: in the window and on the compositor's output.
    void firstWindowAppearsInProportion()
    {
        const QSize extra = FrameExtra(w);
        QVERIFY2(extra.height() > 0, "the window has no decoration");
        const QSize outer(425 + extra.width(), Proportional(425 + extra.width(), 0.5));
        QTRY_COMPARE_WITH_TIMEOUT(w->TailleExterieure(), outer, kWaitMs);
        // Weston places a new window itself: wherever it is, it is seen whole.
        QCOMPARE(ShownAt(outer).size(), outer);
        QVERIFY(wayland::SaveScreenshot(kScreens, QStringLiteral("wayland_main")));
    }

    void resizeGivesTheProportionsHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("times");
        QTest::addColumn<QSize>("outer");
        QTest::addRow("600 wide") << 600 << false << QSize(600, 300);
        QTest::addRow("600 wide with recorded times") << 600 << true << QSize(600, 480);
        QTest::addRow("1000 wide") << 1000 << false << QSize(1000, 500);
        QTest::addRow("narrower than the minimum") << 150 << false << QSize(280, 140);
        QTest::addRow("narrower than the minimum, times") << 150 << true << QSize(280, 224);
    }

    // The windowing system's size is taken, then one correction makes it the proportion's;
    // the compositor then shows exactly that.
    void resizeGivesTheProportionsHeight()
    {
        QFETCH(int, width);
        QFETCH(bool, times);
        QFETCH(QSize, outer);
        if (times)
            RecordTimes();
        QTRY_COMPARE_WITH_TIMEOUT(w->TailleExterieure().height(),
                                  Proportional(w->TailleExterieure().width(), w->Rapport), kWaitMs);
        // The compositor keeps the window's top-left corner; what passes its output's edge
        // is not shown.
        const QPoint corner = ShownAt(w->TailleExterieure()).topLeft();
        SizeRecorder recorder(w);
        ResizeFromOutside(width, 700);
        QTRY_COMPARE_WITH_TIMEOUT(w->TailleExterieure(), outer, kWaitMs);
        const QRect expected(corner, outer);
        QCOMPARE(ShownOnceItIs(expected), expected & QRect(QPoint(0, 0), kScreen));
        QVERIFY(!recorder.sizes.isEmpty() && recorder.sizes.first().fromSystem);
        QCOMPARE(recorder.Corrections(), 1);
        QCOMPARE(recorder.sizes.last().outer, outer);
        if (width == 600 && !times)
            QVERIFY(wayland::SaveScreenshot(kScreens, QStringLiteral("wayland_main_600")));
    }

    void maximiseAndRestore_data()
    {
        QTest::addColumn<bool>("times");
        QTest::addRow("no recorded time") << false;
        QTest::addRow("recorded times") << true;
    }

    // Maximised, a window must have exactly the compositor's size, or the compositor closes
    // the connection and the program ends: the window takes it, with the controls placed
    // for the proportion at that width; restored, it is in proportion again.
    void maximiseAndRestore()
    {
        QFETCH(bool, times);
        if (times)
            RecordTimes();
        QTRY_COMPARE_WITH_TIMEOUT(w->TailleExterieure().height(),
                                  Proportional(w->TailleExterieure().width(), w->Rapport), kWaitMs);
        const int normalWidth = w->TailleExterieure().width();
        const QPoint normalCorner = ShownAt(w->TailleExterieure()).topLeft();
        w->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(w->windowState() & Qt::WindowMaximized, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->TailleExterieure(), kScreen, kWaitMs);
        QCOMPARE(ShownOnceItIs(QRect(QPoint(0, 0), kScreen)), QRect(QPoint(0, 0), kScreen));
        // The first row of the arrangement for 1280 x Nearest(1280 * Rapport).
        const int H = Proportional(kScreen.width(), w->Rapport);
        const int uW = platform::Nearest((kScreen.width() - 2.0 * 64) / 7.0);
        const int uR = platform::Nearest((H - 50) / (w->Rapport * 13));
        QCOMPARE(w->ChronoBtn->geometry(), QRect(64, platform::Nearest(H / 60.0), 3 * uW, uR));
        if (!times)
            QVERIFY(wayland::SaveScreenshot(kScreens, QStringLiteral("wayland_main_maximised")));

        w->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!(w->windowState() & Qt::WindowMaximized), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->TailleExterieure(),
                                  QSize(normalWidth, Proportional(normalWidth, w->Rapport)),
                                  kWaitMs);
        // Back where it was before: the compositor restores the place, the window its size.
        const QRect restored(normalCorner, w->TailleExterieure());
        QCOMPARE(ShownOnceItIs(restored), restored & QRect(QPoint(0, 0), kScreen));
    }

    // A Wayland client cannot place a window: the compositor centres a dialog over its
    // parent (as GNOME's and KDE's do), and so must know the parent of each one.
    void dialogsAreChildrenOfTheMainWindow()
    {
        TAboutBox about(w);
        TMinuterieDlg minuterie(w->chrono, w);
        TReveilDlg reveil(w->chrono, w->LabelAl, w);
        TpreferencesDlg preferences(w->chrono, w);
        for (QDialog* dialog :
             std::initializer_list<QDialog*>{&about, &minuterie, &reveil, &preferences}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QCOMPARE(dialog->windowHandle()->transientParent(), w->windowHandle());
            // Shown by the compositor, not only mapped; weston itself places each new
            // window where it likes, so where is not asked here.
            QVERIFY2(!Find(dialog->grab().toImage()).isNull(), qPrintable(dialog->objectName()));
            if (dialog == &minuterie)
                QVERIFY(wayland::SaveScreenshot(kScreens, QStringLiteral("wayland_dialog")));
            dialog->hide();
        }
    }

    // A close asked for and confirmed writes the settings, as everywhere.
    void closeWritesTheSettings()
    {
        env->WriteSettings("[Autre]\nx=1\n");
        w->chrono->SonContinu = true;
        w->chrono->RepetMinut = true;
        QVERIFY(w->close());
        const QByteArray settings = env->ReadSettings();
        QVERIFY2(settings.contains("[Autre]") && settings.contains("Son_Continu=1") &&
                     settings.contains("RepetMinuterie=1"),
                 settings.constData());
        QCOMPARE(env->boxes.size(), size_t(1));
    }
};

TOCALIS_WAYLAND_TEST_MAIN(TestWayland, kScreen)
#include "tst_mainwin_wayland.moc"
