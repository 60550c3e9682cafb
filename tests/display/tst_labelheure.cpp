// The time display: layout arithmetic, fonts that follow the width, setters that paint only
// what changed and before they return, the marks' NUL, loading, and what reaches the screen.
#include "display/affiche.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <array>
#include <cmath>
#include <map>

namespace {

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject {
public:
    // The counter installs itself as an event filter, so it sees a widget's paint event before the
    // widget handles it. Qt drops the filter when the counter is destroyed, so a counter local to
    // a test may go before the widgets it watches.
    void Watch(QWidget* w) { w->installEventFilter(this); }
    // A widget with no paint since the last Reset has no entry and counts as 0.
    int Paints(QObject* w) const { return counts_.count(w) ? counts_.at(w) : 0; }
    int Total() const
    {
        int n = 0;
        for (const auto& [w, c] : counts_)
            n += c;
        return n;
    }
    // Forgets the counts but not the widgets: the filters stay installed and counting goes on from
    // 0.
    void Reset() { counts_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts_[watched];
        // False lets the event through to the widget; true would swallow it, and the label would
        // not be painted.
        return false;
    }

private:
    std::map<QObject*, int> counts_;
};

// Left to right as on the panel, which is not the order of creation. Callers rely on it: even
// indexes are the digit labels, odd ones the marks.
std::array<QLabel*, 7> Labels(const TLabelHeure& d)
{
    return {d.LabelH, d.LabelSepH, d.LabelM, d.LabelSepM, d.LabelS, d.LabelSepS, d.LabelC};
}

// The main window's look: red bold Times digits on a black, lowered panel.
void MainWindowLook(TLabelHeure& d)
{
    QPalette p = d.palette();
    // Black behind and red in front are what IsInk counts on to tell a glyph from its background.
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::red);
    d.setPalette(p);
    QFont f(QStringLiteral("Times New Roman"));
    f.setBold(true);
    d.setFont(f);
    d.SetBevelLowered();
}

// The bounds are strict: a dim edge pixel of smoothed text with red at 64 or less is not ink, and
// neither is white, whose green and blue are high.
bool IsInk(QRgb c) { return qRed(c) > 64 && qGreen(c) < 64 && qBlue(c) < 64; }

// Columns [x0, x1) of the image that hold red ink.
int InkColumns(const QImage& img, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < img.height(); ++y)
            if (IsInk(img.pixel(x, y))) {
                ++n;
                // One inked pixel settles the column, so a tall stroke still counts once; a result
                // of 0 means that no red is left in the range.
                break;
            }
    return n;
}

// What the screen shows of w: the window's backing store, not a fresh rendering.
QImage OnScreen(QWidget* w)
{
    // grabWindow takes the id of the top-level window and a position inside it, so the widget's
    // origin is first mapped up through its parents.
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    // The conversion to one fixed pixel format lets an image from here be compared with one from
    // grab().
    return w->screen()
        ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A shown host window holding one display in the main window's look.
struct Shown {
    // Declared before d because members are built in this order and the display takes the host as
    // its parent. The host deletes the display along with itself, so nothing here deletes d.
    QWidget host;
    TLabelHeure* d;
    explicit Shown(int w = 345, int h = 61) : d(new TLabelHeure(&host))
    {
        // 20 px more each way leave a margin of 10 px all round a display placed at (10, 10).
        host.resize(w + 20, h + 20);
        // The look comes before SetBounds, since the first layout is when the labels take the
        // panel's font and text colour; set later, neither would reach them.
        MainWindowLook(*d);
        d->SetBounds(10, 10, w, h);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        QCoreApplication::processEvents();  // the first paint of everything
    }
};

using TextSetter = void (TLabelHeure::*)(const QString&);
using TextGetter = QString (TLabelHeure::*)() const;
// One row per digit field, so that a single test body serves all four through pointers to members:
// (d.*f.set)(text) calls the setter, and d.*f.label is the label it has to repaint.
struct TextField {
    TextSetter set;
    TextGetter get;
    platform::TLabel* TLabelHeure::*label;
};
// The position in this table is the index that the rows of textSetters_data carry: 0 is Heure, 3
// is Csec.
const TextField kTextFields[] = {
    {&TLabelHeure::SetHeure, &TLabelHeure::Heure, &TLabelHeure::LabelH},
    {&TLabelHeure::SetMin, &TLabelHeure::Min, &TLabelHeure::LabelM},
    {&TLabelHeure::SetSec, &TLabelHeure::Sec, &TLabelHeure::LabelS},
    {&TLabelHeure::SetCsec, &TLabelHeure::Csec, &TLabelHeure::LabelC},
};

using MarkSetter = void (TLabelHeure::*)(QChar);
using MarkGetter = QChar (TLabelHeure::*)() const;
struct MarkField {
    MarkSetter set;
    MarkGetter get;
    platform::TLabel* TLabelHeure::*label;
    // The caption the label has from creation, while the field behind it is still NUL.
    const char* shown;
};
// Indexed by the rows of marks_data, so the two must keep the same order.
const MarkField kMarks[] = {
    {&TLabelHeure::SetSeparateurH, &TLabelHeure::separateurH, &TLabelHeure::LabelSepH, "h"},
    {&TLabelHeure::SetSeparateurM, &TLabelHeure::separateurM, &TLabelHeure::LabelSepM, "'"},
    {&TLabelHeure::SetSeparateurS, &TLabelHeure::separateurS, &TLabelHeure::LabelSepS, "\""},
};

}  // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which supply the rows for
// the slot of the same name. Each test builds its own displays, so none depends on what another
// left behind.
class TstLabelHeure : public QObject {
    Q_OBJECT
private slots:
    void freshDisplay()
    {
        TLabelHeure d;
        QCOMPARE(d.size(), QSize(185, 41));
        QCOMPARE(d.frameShape(), QFrame::Panel);
        QCOMPARE(d.frameShadow(), QFrame::Raised);
        QCOMPARE(d.lineWidth(), 1);
        QVERIFY(d.autoFillBackground());
        QVERIFY(!d.IsLoading());
        // 0 tells that no layout has run: creation gives the size 185 x 41 but not the 18 points
        // that a layout at that width would set.
        QCOMPARE(d.TaillePolice, 0);
        // Created in this order, captions as shown from creation.
        const QList<QLabel*> order = d.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        // findChildren lists direct children in the order they were added, so this pins the order
        // of creation: digits first, then marks.
        const QList<QLabel*> expected = {d.LabelH,    d.LabelM,    d.LabelS,   d.LabelC,
                                         d.LabelSepH, d.LabelSepM, d.LabelSepS};
        QCOMPARE(order, expected);
        const QStringList captions = {"00", "00", "00", "00", "h", "'", "\""};
        for (int i = 0; i < order.size(); ++i) {
            QCOMPARE(order[i]->text(), captions[i]);
            QCOMPARE(order[i]->alignment(), Qt::AlignHCenter | Qt::AlignTop);
            QCOMPARE(order[i]->textFormat(), Qt::PlainText);
            QVERIFY(!order[i]->autoFillBackground());
            QVERIFY(order[i]->isEnabled());
        }
        // The fields start empty and NUL, whatever the labels show.
        QCOMPARE(d.Heure(), QString());
        QCOMPARE(d.Csec(), QString());
        QCOMPARE(d.separateurH(), QChar(u'\0'));
        QCOMPARE(d.separateurS(), QChar(u'\0'));
        // No layout yet: the labels still follow the panel's font.
        QFont f = d.font();
        // A label without a font of its own takes its parent's. The first layout gives the labels
        // their own font, which ends this.
        f.setPixelSize(31);
        d.setFont(f);
        QCOMPARE(d.LabelC->font().pixelSize(), 31);
    }

    // The expected values fit a = (w - 10) / 15 and points = (w - 10) / 10, both rounded with
    // halves going to the even number, and pixels = points x 4 / 3, rounded and at least 1. For w
    // = 345, 22.3 gives 22, 33.5 gives 34 and 45.3 gives 45.
    void layout_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("pixels");
        QTest::addRow("default 185 x 41") << 185 << 41 << 12 << 18 << 24;
        QTest::addRow("main window 345 x 61") << 345 << 61 << 22 << 34 << 45;
        // This row and the next pin the rounding of halves: 2.5 goes down to 2 and 3.5 up to 4.
        // Rounding halves up would give 3 here.
        QTest::addRow("W 35: 2.5 to 2 points") << 35 << 20 << 2 << 2 << 3;
        QTest::addRow("W 45: 3.5 to 4 points") << 45 << 20 << 2 << 4 << 5;
        QTest::addRow("W 195: 18.5 to 18 points") << 195 << 40 << 12 << 18 << 24;
        QTest::addRow("W 1210 wide") << 1210 << 220 << 80 << 120 << 160;
        // 8 / 15 = 0.53 rounds to 1, while the next row's 7 / 15 = 0.47 rounds to 0.
        QTest::addRow("W 18: first cell of 1 px") << 18 << 10 << 1 << 1 << 1;
        QTest::addRow("W 17: cells of 0 px") << 17 << 10 << 0 << 1 << 1;
        QTest::addRow("W 15: 0.5 to 0 points") << 15 << 10 << 0 << 0 << 1;
        // -10 / 15 = -0.67 rounds to -1, so the left edges run backwards from 5 to 5 - 12 = -7.
        // The font stays at 1 px, as Qt accepts no pixel size of 0 or less.
        QTest::addRow("W 0: cells of -1, -1 point") << 0 << 0 << -1 << -1 << 1;
    }
    void layout()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, a);
        QFETCH(int, points);
        QFETCH(int, pixels);
        TLabelHeure d;
        d.SetBounds(3, 4, w, h);
        QCOMPARE(d.geometry(), QRect(3, 4, w, h));
        QCOMPARE(d.TaillePolice, points);
        // Left edges counted in cells of a px: digits take 3 cells and marks 1, 15 cells in all,
        // and the whole row is shifted by 5 px.
        const int lefts[] = {0, 3, 4, 7, 8, 11, 12};
        const auto labels = Labels(d);
        for (int i = 0; i < 7; ++i) {
            const int width = (i % 2 == 0) ? 3 * a : a;
            // A widget is never narrower than 0, so with a = -1 a digit label is expected to be 0
            // px wide and not -3.
            QCOMPARE(labels[i]->geometry(), QRect(lefts[i] * a + 5, 0, std::max(0, width), h));
            QCOMPARE(labels[i]->font().pixelSize(), pixels);
        }
    }

    void workedExample()
    {
        TLabelHeure d;
        d.SetBounds(0, 0, 345, 61);
        QList<int> lefts, widths;
        for (QLabel* l : Labels(d)) {
            lefts << l->x();
            widths << l->width();
        }
        QCOMPARE(lefts, QList<int>({5, 71, 93, 159, 181, 247, 269}));
        QCOMPARE(widths, QList<int>({66, 22, 66, 22, 66, 22, 66}));
        // QRect::right() is left + width - 1, hence the + 1: 269 + 66 = 335, which leaves 10 px of
        // the 345 free on the right.
        QCOMPARE(d.LabelC->geometry().right() + 1, 335);
        QCOMPARE(d.TaillePolice, 34);
    }

    void resizeLaysOut()
    {
        Shown s(185, 41);
        s.d->resize(345, 61);  // shown: the resize event arrives now
        // Shown had already laid the display out at 185 wide with 18 points, so 34 proves a second
        // layout.
        QCOMPARE(s.d->TaillePolice, 34);
        QCOMPARE(s.d->LabelC->geometry(), QRect(269, 0, 66, 61));
    }

    void setBoundsLaysOutBeforeResizing()
    {
        // The labels are already placed for the new size when the resize itself happens.
        Shown s(185, 41);
        struct Spy : QObject {
            TLabelHeure* d;
            QRect seen;
            bool eventFilter(QObject*, QEvent* e) override
            {
                // A filter runs before the display's own resize handling. If the layout were done
                // only there, LabelC would still be seen where 185 px put it, at x = 149 and 36
                // wide.
                if (e->type() == QEvent::Resize)
                    seen = d->LabelC->geometry();
                return false;
            }
        } spy;
        // Set before the filter is installed, because eventFilter follows this pointer on the
        // first resize.
        spy.d = s.d;
        s.d->installEventFilter(&spy);
        s.d->SetBounds(10, 10, 345, 61);
        QCOMPARE(spy.seen, QRect(269, 0, 66, 61));
    }

    void fontAndColourTakenAtFirstLayout()
    {
        TLabelHeure d;
        MainWindowLook(d);
        d.SetBounds(0, 0, 345, 61);
        // Later changes of the panel's font and text colour do not reach the labels...
        d.setFont(QFont(QStringLiteral("Arial"), 9, QFont::Normal, true));
        QPalette p = d.palette();
        p.setColor(QPalette::WindowText, Qt::green);
        p.setColor(QPalette::Window, Qt::blue);
        d.setPalette(p);
        // A second layout is needed to show that laying out again does not take the panel's font
        // and colour again.
        d.SetBounds(0, 0, 185, 41);
        for (QLabel* l : Labels(d)) {
            QCOMPARE(l->font().family(), QStringLiteral("Times New Roman"));
            QVERIFY(l->font().bold());
            QVERIFY(!l->font().italic());
            QCOMPARE(l->font().pixelSize(), 24);  // only the size follows the layout
            QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::red));
            // ...while the colour behind them still is the panel's.
            QCOMPARE(l->palette().color(QPalette::Window), QColor(Qt::blue));
        }
    }

    void loadingSkipsLayouts()
    {
        TLabelHeure d;
        d.BeginLoading();
        QVERIFY(d.IsLoading());
        // Where creation left the label; as long as loading lasts, no resize may move it.
        const QRect before = d.LabelC->geometry();
        d.SetBounds(0, 0, 345, 61);
        QCOMPARE(d.geometry(), QRect(0, 0, 345, 61));  // the panel itself does move
        // This panel is hidden, and Qt holds back resize events until a widget is shown;
        // loadingWhileShown covers those. The last size is the one that counts: 345 gives 34
        // points, where 400 would give 39.
        d.resize(400, 70);
        d.resize(345, 61);
        QCOMPARE(d.TaillePolice, 0);
        QCOMPARE(d.LabelC->geometry(), before);
        // Font and palette set while loading are the ones the first layout takes.
        MainWindowLook(d);
        // Loaded makes up for the skipped layouts with one for the present size, without another
        // resize.
        d.Loaded();
        QVERIFY(!d.IsLoading());
        QCOMPARE(d.TaillePolice, 34);
        QCOMPARE(d.LabelC->geometry(), QRect(269, 0, 66, 61));
        QCOMPARE(d.LabelC->font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(d.LabelC->palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    void loadingWhileShown()
    {
        // Resize events of a shown display are skipped as well until Loaded.
        Shown s(185, 41);
        s.d->BeginLoading();
        s.d->resize(345, 61);
        // Still the 18 points of the layout at 185 wide, made before loading began.
        QCOMPARE(s.d->TaillePolice, 18);
        s.d->Loaded();
        QCOMPARE(s.d->TaillePolice, 34);
    }

    void textSetters_data()
    {
        QTest::addColumn<int>("field");
        QTest::addRow("Heure") << 0;
        QTest::addRow("Min") << 1;
        QTest::addRow("Sec") << 2;
        QTest::addRow("Csec") << 3;
    }
    void textSetters()
    {
        QFETCH(int, field);
        const TextField& f = kTextFields[field];
        Shown s;
        TLabelHeure& d = *s.d;
        QLabel* label = d.*f.label;
        PaintCounter paints;
        // All seven labels are watched, so that Total also catches a needless repaint of a
        // neighbour.
        for (QLabel* l : Labels(d))
            paints.Watch(l);

        // "00" on a fresh display is a change: the field was empty.
        (d.*f.set)(QStringLiteral("00"));
        QCOMPARE((d.*f.get)(), QStringLiteral("00"));
        QCOMPARE(paints.Paints(label), 1);  // painted before the setter returned
        QCOMPARE(paints.Total(), 1);        // and nothing else
        paints.Reset();
        (d.*f.set)(QStringLiteral("00"));
        // A setter that merely scheduled a repaint would have it delivered here.
        QCoreApplication::processEvents();
        QCOMPARE(paints.Total(), 0);  // nothing now, nothing left pending

        (d.*f.set)(QStringLiteral("42"));
        QCOMPARE(label->text(), QStringLiteral("42"));
        QCOMPARE((d.*f.get)(), QStringLiteral("42"));
        QCOMPARE(paints.Paints(label), 1);
        QCoreApplication::processEvents();
        QCOMPARE(paints.Total(), 1);  // painted once: no second paint left for the loop

        // Exact comparison: case and blanks count.
        paints.Reset();
        (d.*f.set)(QStringLiteral("ab"));
        (d.*f.set)(QStringLiteral("AB"));
        (d.*f.set)(QStringLiteral("AB "));
        // Each of the three texts differs from the one before it, so each costs one paint.
        QCOMPARE(paints.Paints(label), 3);
        QCOMPARE((d.*f.get)(), QStringLiteral("AB "));
    }

    void changedTextReachesTheScreenAtOnce()
    {
        Shown s;
        // Starts from digits already painted, so that the two grabs differ by the new text alone.
        s.d->SetCsec(QStringLiteral("00"));
        const QImage before = OnScreen(s.d->LabelC);
        s.d->SetCsec(QStringLiteral("47"));
        // No event processed since: the screen already shows the new digits, exactly as a
        // fresh rendering of the panel there does.
        const QImage after = OnScreen(s.d->LabelC);
        QVERIFY(after != before);
        // grab() makes the panel and its label paint afresh into a pixmap, whatever the window
        // shows at that moment.
        const QImage rendered =
            s.d->grab(s.d->LabelC->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(after, rendered);
    }

    void longTextsAreCut()
    {
        TLabelHeure d;
        const QString text(300, QChar(u'7'));
        d.SetHeure(text);
        QCOMPARE(d.Heure().size(), 255);
        QCOMPARE(d.LabelH->text(), text.left(255));
        Shown s;
        PaintCounter paints;
        paints.Watch(s.d->LabelH);
        s.d->SetHeure(text);
        // This holds only if the comparison uses the cut text: 300 characters set against the 255
        // stored would differ every time and paint again.
        s.d->SetHeure(text);  // the same long text again is no change
        QCOMPARE(paints.Paints(s.d->LabelH), 1);
    }

    void marks_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addRow("separateurH") << 0;
        QTest::addRow("separateurM") << 1;
        QTest::addRow("separateurS") << 2;
    }
    void marks()
    {
        QFETCH(int, mark);
        const MarkField& m = kMarks[mark];
        Shown s;
        TLabelHeure& d = *s.d;
        QLabel* label = d.*m.label;
        PaintCounter paints;
        paints.Watch(label);

        // A stored NUL read into a fresh display changes nothing.
        (d.*m.set)(QChar(u'\0'));
        // The field is NUL already, so the setter finds no change and the caption from creation
        // stays.
        QCOMPARE(label->text(), QString::fromLatin1(m.shown));
        QCOMPARE(paints.Paints(label), 0);
        QVERIFY(InkColumns(OnScreen(label), 0, label->width()) > 0);

        (d.*m.set)(QChar(u'x'));
        QCOMPARE(label->text(), QStringLiteral("x"));
        QCOMPARE((d.*m.get)(), QChar(u'x'));
        QCOMPARE(paints.Paints(label), 1);

        // Back to NUL: the mark is empty, on screen too.
        (d.*m.set)(QChar(u'\0'));
        QCOMPARE(label->text(), QString());
        QCOMPARE((d.*m.get)(), QChar(u'\0'));
        QCOMPARE(paints.Paints(label), 2);
        // The paint has to clear the old glyph as well: a leftover x would count as red columns.
        QCOMPARE(InkColumns(OnScreen(label), 0, label->width()), 0);
    }

    void digitsFitTheirBoxes()
    {
        // The main window's font, over the widths the window can take (its display is
        // about 0.18 times as high as it is wide).
        TLabelHeure d;
        MainWindowLook(d);
        d.SetBounds(0, 0, 345, 61);
        // QFontInfo tells which font is really used, not the one asked for. The measures below are
        // those of Liberation Serif standing in for Times New Roman, so a machine that picks
        // another font stops here.
        QCOMPARE(QFontInfo(d.LabelC->font()).family(), QStringLiteral("Liberation Serif"));
        QVERIFY(QFontInfo(d.LabelC->font()).bold());
        QFontMetrics at345(d.LabelC->font());
        // 66 px is the digit box at this width: 3 cells of 22.
        QVERIFY(at345.horizontalAdvance(QStringLiteral("00")) <= 66);

        // The two minimums start above any possible slack, so the first width replaces them.
        // worstMark starts at 0 and stays there if the mark fits at every width.
        int minWidthSlack = 1 << 30, minHeightSlack = 1 << 30, worstMark = 0;
        // Each width is tried because rounding makes the slack jump: the cell grows about every 15
        // px, the font about every 10.
        for (int w = 150; w <= 1300; ++w) {
            const int h = static_cast<int>(std::lround(w * 0.18));
            d.SetBounds(0, 0, w, h);
            const QFontMetrics fm(d.LabelC->font());
            const int widthSlack = d.LabelC->width() - fm.horizontalAdvance(QStringLiteral("00"));
            const int heightSlack = d.LabelC->height() - fm.height();
            QVERIFY2(widthSlack >= 0 && heightSlack >= 0,
                     qPrintable(QStringLiteral("W %1: \"00\" %2 x %3 px in a %4 x %5 box")
                                    .arg(w)
                                    .arg(fm.horizontalAdvance(QStringLiteral("00")))
                                    .arg(fm.height())
                                    .arg(d.LabelC->width())
                                    .arg(d.LabelC->height())));
            minWidthSlack = std::min(minWidthSlack, widthSlack);
            minHeightSlack = std::min(minHeightSlack, heightSlack);
            const QFontMetrics fmMark(d.LabelSepH->font());
            // The overflow of the "h" is measured for the report below and fails nothing.
            worstMark = std::max(
                worstMark, fmMark.horizontalAdvance(QStringLiteral("h")) - d.LabelSepH->width());
        }
        qInfo("narrowest spare: %d px across, %d px down; \"h\" overflows its cell by up to %d px",
              minWidthSlack, minHeightSlack, worstMark);
    }

    void foreignChildrenUntouched()
    {
        // On the heap, so that the test can delete the display and then look at what became of its
        // children.
        auto* d = new TLabelHeure;
        // A child that is not one of the seven labels: the layout must place its own labels and
        // not whatever children the panel has.
        QPointer<QLabel> al = new QLabel(QStringLiteral("AL"), d);
        al->setGeometry(300, 40, 30, 15);
        QPointer<QLabel> h = d->LabelH;
        d->SetBounds(0, 0, 345, 61);
        QCOMPARE(al->geometry(), QRect(300, 40, 30, 15));
        delete d;
        QVERIFY(h.isNull());
        QVERIFY(al.isNull());  // children go with the display
    }

    void screenshots()
    {
        // The macro has to be a string literal supplied by the build, since QStringLiteral joins
        // it at compile time.
        const QString dir = QStringLiteral(TOCALIS_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(dir));
        {
            QWidget host;
            host.resize(205, 61);
            // Neither SetBounds nor MainWindowLook is called, so the picture shows the size and
            // look given at creation.
            auto* d = new TLabelHeure(&host);
            d->move(10, 10);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            QVERIFY(d->grab().save(dir + QStringLiteral("/display_185x41_default.png")));
        }
        for (int w : {345, 690}) {
            // Keeps the main window's proportions in whole pixels: 345 gives 61 and 690 gives 122.
            const int h = w * 61 / 345;
            Shown s(w, h);
            s.d->SetHeure(QStringLiteral("12"));
            s.d->SetMin(QStringLiteral("34"));
            s.d->SetSec(QStringLiteral("56"));
            s.d->SetCsec(QStringLiteral("78"));
            const QString name = QStringLiteral("/display_%1x%2.png").arg(w).arg(h);
            // Saved from the screen and not from grab(), so the picture shows what the setters
            // really painted.
            QVERIFY(OnScreen(s.d).save(dir + name));
        }
    }
};

// Supplies main() with the QApplication that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstLabelHeure)
#include "tst_labelheure.moc"
