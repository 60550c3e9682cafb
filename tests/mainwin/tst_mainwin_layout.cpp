// The proportional layout: the height follows the width, the controls and fonts follow both.
#include "mainwintest.h"

#include <QResizeEvent>
#include <cmath>

using namespace mainwin_tests;

namespace {

// Counts the resize events a window receives.
class ResizeCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

int Pixels(int points) { return platform::PointsToPixels(points); }

// The layout's arithmetic, done here on its own: the nearest integer, a half to the even one
// (the default rounding mode), and points at 96 dots per inch, one pixel at the least.
int Even(double x) { return static_cast<int>(std::nearbyint(x)); }
int Px(int points) { return std::max(1, Even(points * 96.0 / 72.0)); }

// Every control's place and every font the layout gives for an outer width W at proportion r.
struct Expected {
    int H;
    QList<std::pair<const char*, QRect>> places;
    QList<std::pair<const char*, int>> fonts;  // pixel sizes
    int columns12, rowHeight, displayPoints;
};

Expected Formula(int W, double r)
{
    const int H = Even(W * r);
    const int uH = Even(H / 60.0), mX = Even(W / 20.0), uW = Even((W - 2.0 * mX) / 7.0);
    const int uR = Even((H - 50) / (r * 13)), fS = Even(7.0 * W / 200);
    const int right = mX + 6 * uW + 1, below = 3 * uR + uH + 2, edit = Even(uW * 4.8);
    Expected e;
    e.H = H;
    e.places = {{"ChronoBtn", {mX, uH, 3 * uW, uR}},
                {"MinutBtn", {mX + 3 * uW, uH, 3 * uW, uR}},
                {"LabelHeure1", {mX, uH + uR + 1, 6 * uW, 2 * uR}},
                {"LabelAl", {2, Even(uR * 1.4), uW, uR}},
                {"StartStopBtn", {right, uH, uW, uR}},
                {"TInterBtn", {right, uH + uR, uW, uR}},
                {"AZeroBtn", {right, uH + 2 * uR, uW, uR}},
                {"MaskEdit1", {mX, below, edit, 2 * uR}},
                {"LabelRepet", {mX + edit, below, Even(uW * 1.2), 2 * uR}},
                {"StringGrid1", {mX, below, 7 * uW, 5 * uR}},
                {"LabelMoyenne", {mX, 8 * uR + uH, 3 * uW, uR}},
                {"LabelMoy", {mX + 3 * uW, 8 * uR + uH, 3 * uW, uR}}};
    e.fonts = {{"MaskEdit1", Px(Even(fS * 2.3))}, {"LabelRepet", Px(2 * fS)},
               {"LabelMoyenne", Px(fS)},          {"LabelMoy", Px(fS)},
               {"LabelAl", Px(Even(fS * 0.7))},   {"StringGrid1", Px(Even(fS * 0.7))}};
    e.columns12 = Even(7 * uW * 0.4);
    e.rowHeight = std::max(1, Even(uR * 0.7));
    e.displayPoints = Even((6 * uW - 10) * 10 / 100.0);
    return e;
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TSDIAppForm* w = nullptr;

    void RecordOneTime()
    {
        Click(w->StartStopBtn);
        env->clock.Advance(100);
        Click(w->TInterBtn);
    }
    // The width set the two ways the program knows: SetBounds, or a resize from outside
    // (as the user's drag arrives).
    void SetWidth(int width, bool viaSetBounds, int height = 600)
    {
        if (viaSetBounds) {
            w->SetBounds(w->x(), w->y(), width, height);
            QCoreApplication::processEvents();
        } else {
            DragTo(w, width, height);
        }
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
    }
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    // The client width is the designed one; the outer size adds the frame.
    void startsAtItsDesignedPlace()
    {
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(258, 114));
        QCOMPARE(w->width(), 425);
        const int W = 425 + FrameExtra(w).width();
        QCOMPARE(w->TailleExterieure(), QSize(W, platform::Nearest(W * 0.5)));
        QCOMPARE(w->TailleExterieure(), w->frameGeometry().size());
        QVERIFY(w->menuBar()->isVisible());
        QVERIFY(!w->menuBar()->isNativeMenuBar());
        QCOMPARE(w->LabelHeure1->parentWidget(), w->centralWidget());
        QCOMPARE(w->centralWidget()->y(), w->menuBar()->height());
    }

    void proportionHalf_data()
    {
        QTest::addColumn<bool>("viaSetBounds");
        QTest::addRow("SetBounds") << true;
        QTest::addRow("resize") << false;
    }
    void proportionHalf()
    {
        QFETCH(bool, viaSetBounds);
        SetWidth(400, viaSetBounds);
        QCOMPARE(w->TailleExterieure(), QSize(400, 200));
        // uH 3, mX 20, uW 51, uR 23, fS 14
        QCOMPARE(w->ChronoBtn->geometry(), QRect(20, 3, 153, 23));
        QCOMPARE(w->MinutBtn->geometry(), QRect(173, 3, 153, 23));
        QCOMPARE(w->LabelHeure1->geometry(), QRect(20, 27, 306, 46));
        QCOMPARE(w->LabelAl->geometry(), QRect(2, 32, 51, 23));
        QCOMPARE(w->StartStopBtn->geometry(), QRect(327, 3, 51, 23));
        QCOMPARE(w->TInterBtn->geometry(), QRect(327, 26, 51, 23));
        QCOMPARE(w->AZeroBtn->geometry(), QRect(327, 49, 51, 23));
        QCOMPARE(w->MaskEdit1->geometry(), QRect(20, 74, 245, 46));
        QCOMPARE(w->LabelRepet->geometry(), QRect(265, 74, 61, 46));
        QCOMPARE(w->StringGrid1->geometry(), QRect(20, 74, 357, 115));
        QCOMPARE(w->LabelMoyenne->geometry(), QRect(20, 187, 153, 23));
        QCOMPARE(w->LabelMoy->geometry(), QRect(173, 187, 153, 23));
        QCOMPARE(w->MaskEdit1->font().pixelSize(), Pixels(32));
        QCOMPARE(w->LabelRepet->font().pixelSize(), Pixels(28));
        QCOMPARE(w->LabelMoyenne->font().pixelSize(), Pixels(14));
        QCOMPARE(w->LabelMoy->font().pixelSize(), Pixels(14));
        QCOMPARE(w->LabelAl->font().pixelSize(), Pixels(10));
        QCOMPARE(w->StringGrid1->font().pixelSize(), Pixels(10));
        QCOMPARE(w->StringGrid1->DefaultRowHeight(), 16);
        // 6 % of the grid (21) at least, and wide enough for "1000" (lapNumbersFitTheirColumn).
        QVERIFY(w->StringGrid1->ColWidths(0) >= 21);
        QCOMPARE(w->StringGrid1->ColWidths(1), 143);
        QCOMPARE(w->StringGrid1->ColWidths(2), 143);
        QCOMPARE(w->LabelHeure1->TaillePolice, 30);  // the display's own rule, at 306 wide
    }

    void proportionWithTimes_data() { proportionHalf_data(); }
    void proportionWithTimes()
    {
        QFETCH(bool, viaSetBounds);
        RecordOneTime();
        SetWidth(400, viaSetBounds);
        QCOMPARE(w->TailleExterieure(), QSize(400, 320));
        // uH 5, uR 26
        QCOMPARE(w->ChronoBtn->geometry(), QRect(20, 5, 153, 26));
        QCOMPARE(w->LabelHeure1->geometry(), QRect(20, 32, 306, 52));
        QCOMPARE(w->StringGrid1->geometry(), QRect(20, 85, 357, 130));
        QCOMPARE(w->LabelMoyenne->geometry(), QRect(20, 213, 153, 26));
        QCOMPARE(w->LabelMoy->geometry(), QRect(173, 213, 153, 26));
        QCOMPARE(w->StringGrid1->DefaultRowHeight(), 18);
        QVERIFY(w->StringGrid1->isVisible());
        // Everything lies inside the client area below the menu bar.
        QVERIFY(w->centralWidget()->rect().contains(w->LabelMoy->geometry()));
    }

    // A spread of widths, each checked against the layout's formulas worked out above.
    void formulaAcrossWidths_data()
    {
        QTest::addColumn<bool>("withTimes");
        QTest::addRow("proportion 0.5") << false;
        QTest::addRow("proportion 0.8") << true;
    }
    void formulaAcrossWidths()
    {
        QFETCH(bool, withTimes);
        if (withTimes)
            RecordOneTime();
        const double r = withTimes ? 0.8 : 0.5;
        QStringList wrong;
        for (int W = 280; W <= 2000; W += 17) {
            DragTo(w, W, 100);
            const Expected e = Formula(W, r);
            const auto note = [&](const QString& what, const auto& got, const auto& want) {
                if (got != want)
                    wrong << QStringLiteral("%1 at %2: %3")
                                 .arg(what)
                                 .arg(W)
                                 .arg(QDebug::toString(got) + QStringLiteral(" for ") +
                                      QDebug::toString(want));
            };
            note(QStringLiteral("outer size"), w->TailleExterieure(), QSize(W, e.H));
            for (const auto& [name, place] : e.places)
                note(QLatin1String(name), w->findChild<QWidget*>(QLatin1String(name))->geometry(),
                     place);
            for (const auto& [name, pixels] : e.fonts)
                note(QLatin1String(name) + QStringLiteral(" font"),
                     w->findChild<QWidget*>(QLatin1String(name))->font().pixelSize(), pixels);
            note(QStringLiteral("column 1"), w->StringGrid1->ColWidths(1), e.columns12);
            note(QStringLiteral("column 2"), w->StringGrid1->ColWidths(2), e.columns12);
            note(QStringLiteral("row height"), w->StringGrid1->DefaultRowHeight(), e.rowHeight);
            note(QStringLiteral("display font"), int(w->LabelHeure1->TaillePolice),
                 e.displayPoints);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(u'\n')));
    }

    // Dragging the height alone has no lasting effect.
    void heightSnapsBack_data()
    {
        QTest::addColumn<bool>("withTimes");
        QTest::addColumn<int>("height");
        QTest::addRow("600 asked, 200 given") << false << 200;
        QTest::addRow("600 asked with times, 320 given") << true << 320;
    }
    void heightSnapsBack()
    {
        QFETCH(bool, withTimes);
        QFETCH(int, height);
        if (withTimes)
            RecordOneTime();
        DragTo(w, 400, 600);
        QCOMPARE(w->TailleExterieure(), QSize(400, height));
        DragTo(w, 400, 50);
        QCOMPARE(w->TailleExterieure(), QSize(400, height));
        w->SetBounds(w->x(), w->y(), 400, 10);
        QCOMPARE(w->TailleExterieure(), QSize(400, height));
    }

    void firstLapGrowsInPlace()
    {
        SetWidth(500, true);
        const QPoint topLeft = w->frameGeometry().topLeft();
        QCOMPARE(w->TailleExterieure(), QSize(500, 250));
        RecordOneTime();
        QCOMPARE(w->TailleExterieure(), QSize(500, 400));
        QCOMPARE(w->frameGeometry().topLeft(), topLeft);
        Click(w->StartStopBtn);
        Click(w->AZeroBtn);
        QCOMPARE(w->TailleExterieure(), QSize(500, 250));
        QCOMPARE(w->frameGeometry().topLeft(), topLeft);
    }

    // The columns follow the grid once a resize is over (the first one is also wide enough for
    // its numbers, lapNumbersFitTheirColumn). Worked by hand at proportion 0.8: mX = W / 20,
    // uW = (W - 2 mX) / 7, the grid 7 uW wide, its columns 0.06 and 0.4 of that, each taken to
    // the nearest integer with a half to the even one.
    void columnsFollowTheGrid_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("grid");
        QTest::addColumn<int>("column0");
        QTest::addColumn<int>("columns12");
        QTest::addRow("400: mX 20, uW 360/7 = 51.4") << 400 << 357 << 21 << 143;
        QTest::addRow("733: mX 36.65, uW 659/7 = 94.1") << 733 << 658 << 39 << 263;
        QTest::addRow("1210: mX 60.5 to 60, uW 1090/7 = 155.7") << 1210 << 1092 << 66 << 437;
        QTest::addRow("501: mX 25.05, uW 451/7 = 64.4") << 501 << 448 << 27 << 179;
    }
    void columnsFollowTheGrid()
    {
        QFETCH(int, width);
        QFETCH(int, grid);
        QFETCH(int, column0);
        QFETCH(int, columns12);
        RecordOneTime();
        DragTo(w, width, 100);
        QCOMPARE(w->TailleExterieure().width(), width);
        QCOMPARE(w->StringGrid1->width(), grid);
        QVERIFY2(w->StringGrid1->ColWidths(0) >= column0,
                 qPrintable(QString::number(w->StringGrid1->ColWidths(0))));
        QCOMPARE(w->StringGrid1->ColWidths(1), columns12);
        QCOMPARE(w->StringGrid1->ColWidths(2), columns12);
    }

    // Narrower than 280 pixels nothing in the window can be read: asked for less, by a resize
    // or SetBounds, it takes 280, in proportion, without endless resizing. Placed for a very
    // small size all the same, no control gets a size below zero.
    void minimumWidth_data()
    {
        QTest::addColumn<bool>("viaSetBounds");
        QTest::addRow("resize") << false;
        QTest::addRow("SetBounds") << true;
    }
    void minimumWidth()
    {
        QFETCH(bool, viaSetBounds);
        RecordOneTime();
        ResizeCounter counter;
        w->installEventFilter(&counter);
        for (int width : {279, 200, 120, 60, 8, 1, 0}) {
            counter.count = 0;
            SetWidth(width, viaSetBounds, 300);
            QCOMPARE(w->TailleExterieure(), QSize(280, 224));
            QVERIFY2(counter.count < 6, qPrintable(QString::number(width)));
        }
        QCOMPARE(w->minimumWidth(), 280 - FrameExtra(w).width());
        SetWidth(425, viaSetBounds, 300);
        QCOMPARE(w->TailleExterieure(), QSize(425, 340));
        QCOMPARE(w->ChronoBtn->geometry(), QRect(21, 6, 165, 28));
    }
    void verySmallPlacement()
    {
        RecordOneTime();
        const QList<QWidget*> controls{
            w->ChronoBtn,           w->MinutBtn,           w->LabelHeure1,  w->LabelAl,
            w->StartStopBtn,        w->TInterBtn,          w->AZeroBtn,     w->MaskEdit1,
            w->LabelRepet,          w->StringGrid1,        w->LabelMoyenne, w->LabelMoy,
            w->LabelHeure1->LabelH, w->LabelHeure1->LabelC};
        for (int width : {120, 90, 66, 60, 40, 20, 8, 1, 0}) {
            w->PlaceControles(width, platform::Nearest(width * 0.8));
            for (QWidget* c : controls)
                QVERIFY2(c->width() >= 0 && c->height() >= 0,
                         qPrintable(c->objectName() + u' ' + QString::number(width)));
        }
    }

    // Every lap number up to the component's thousand fits its column, whole, at every width
    // the window takes, and the three columns fit the grid beside its scroll bar.
    void lapNumbersFitTheirColumn()
    {
        Click(w->StartStopBtn);
        for (int i = 1; i < kCapaciteTempsInter; ++i) {
            env->clock.Advance(7);
            Click(w->TInterBtn);
        }
        env->clock.Advance(7);
        Click(w->StartStopBtn);  // the stop takes the last row
        QCOMPARE(w->StringGrid1->Cells(0, 1000), QStringLiteral("1000"));
        QAbstractItemView* grid = w->StringGrid1;
        QStringList misfits;
        // Every font size the grid takes comes back over about 40 pixels of width.
        for (int width = 280; width <= 2600; width += (width < 700 ? 3 : 13)) {
            DragTo(w, width, 100);
            QCOMPARE(w->TailleExterieure().width(), width);
            // Qt's own measure of what the column needs for the numbers in view (995 to 1000),
            // grid line included: less, and the cell shows "…".
            const int needed = grid->sizeHintForColumn(0);
            const int columns = w->StringGrid1->ColWidths(0) + w->StringGrid1->ColWidths(1) +
                                w->StringGrid1->ColWidths(2);
            if (needed > w->StringGrid1->ColWidths(0) ||
                columns > w->StringGrid1->viewport()->width())
                misfits << QStringLiteral("%1: \"1000\" needs %2 in %3; columns %4 in %5")
                               .arg(width)
                               .arg(needed)
                               .arg(w->StringGrid1->ColWidths(0))
                               .arg(columns)
                               .arg(w->StringGrid1->viewport()->width());
        }
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.mid(0, 8).join(u'\n')));
    }

    // Proportion rule passes keep the controls in client coordinates below the menu bar. At
    // 1600 x 800: mX 80, uH 800/60 = 13.3, uW 1440/7 = 205.7, uR 750/6.5 = 115.4, fS 56; the
    // edit 3 uR + uH + 2 = 360 down, 4.8 uW = 988.8 wide, 2 uR high; its font 56 x 2.3 = 128.8,
    // so 129 points, 172 pixels at 96 dots per inch.
    void wideWindow()
    {
        SetWidth(1600, false);
        QCOMPARE(w->TailleExterieure(), QSize(1600, 800));
        QCOMPARE(w->MaskEdit1->geometry(), QRect(80, 360, 989, 230));
        QVERIFY(w->centralWidget()->rect().contains(w->MaskEdit1->geometry()));
        QCOMPARE(w->MaskEdit1->font().pixelSize(), 172);
    }

    // The run counter stays inside its box at every width, whatever its number of digits,
    // clear of the edit's border; two digits keep the designed size.
    void runCounterInsideItsBox()
    {
        Click(w->MinutBtn);
        QStringList misfits;
        for (int width = 280; width <= 2000; width += 37) {
            DragTo(w, width, 100);
            int onePixels = 0;
            for (const int count : {9, 42, 119, 243, 9999, 65535}) {
                w->chrono->NbRepet = std::uint16_t(count);
                TickUi(w);
                const QLabel* label = w->LabelRepet;
                const int text = QFontMetrics(label->font()).horizontalAdvance(label->text());
                if (text > label->width() - TSDIAppForm::kMargeCompteur)
                    misfits << QStringLiteral("%1 at %2: %3 in %4")
                                   .arg(count)
                                   .arg(width)
                                   .arg(text)
                                   .arg(label->width());
                if (count == 9)
                    onePixels = label->font().pixelSize();
                if (count == 42 && label->font().pixelSize() != onePixels)
                    misfits << QStringLiteral("42 at %1 drawn smaller than 9").arg(width);
            }
        }
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.mid(0, 8).join(u'\n')));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_mainwin_layout.moc"
