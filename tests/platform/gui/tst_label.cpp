// The display's label paints from pictures it keeps; it must never show a stale one. Two
// identical panels side by side, one with the platform's label, one with a plain transparent
// QLabel: after each change, made to both, their pixels on the screen are the same.
#include "platform/gui/label.h"
#include "tests/support/pictures.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <functional>

using platform::TLabel;

namespace {

// In panel coordinates: as tall as the 61 px panel, so the panel's top and bottom frame lines lie
// under the label, while its left and right ones (x 0 and 119) stay clear of columns 5 to 70.
constexpr QRect kLabelBox(5, 0, 66, 61);

// Colours and font are set on the panel and not on the label, which inherits them. Two calls must
// differ in `x` alone, or the comparison would report the panels instead of the labels. `host`
// owns the result.
QFrame* MakePanel(QWidget* host, int x)
{
    auto* panel = new QFrame(host);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::black);
    // Active and inactive get the same red, so the pixels do not depend on whether the window has
    // the focus. The disabled colour differs, so that disabling a label is visible.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, Qt::red);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x40, 0x40));
    panel->setPalette(p);
    QFont f(QStringLiteral("Times New Roman"));
    f.setBold(true);
    f.setPixelSize(45);
    panel->setFont(f);
    panel->setGeometry(x, 10, 120, 61);
    return panel;
}

// With no fill of its own, the label shows the panel's background and frame behind its text, so
// these too decide its pixels.
void Dress(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setAutoFillBackground(false);
    label->setGeometry(kLabelBox);
}

// The TLabel on the left, the plain QLabel on the right, in one shown window.
struct Pair {
    // Owns both panels and, through them, the labels; declared first because the panels are built
    // on it in the initialiser list.
    QWidget host;
    QFrame* leftPanel;
    QFrame* rightPanel;
    TLabel* cached;
    QLabel* plain;

    Pair()
        : leftPanel(MakePanel(&host, 10)),
          rightPanel(MakePanel(&host, 150)),
          cached(new TLabel(QStringLiteral("00"), leftPanel)),
          plain(new QLabel(QStringLiteral("00"), rightPanel))
    {
        Dress(cached);
        Dress(plain);
        cached->SetBusyInterval(24 * 3600 * 1000);  // every text changes "often": all kept
        host.resize(280, 81);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        Settle();
    }
    // Handling one event can post others, such as a repaint after a layout or style change, hence
    // more than one pass.
    static void Settle()
    {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // Takes a QLabel so that one function serves both labels, and settles only after both have
    // changed.
    void Both(const std::function<void(QLabel*)>& change)
    {
        change(cached);
        change(plain);
        Settle();
    }
    void Panels(const std::function<void(QFrame*)>& change)
    {
        change(leftPanel);
        change(rightPanel);
        Settle();
    }
    // Each label shows `text` as the display shows it: now, before returning.
    void Show(const QString& text)
    {
        cached->ShowText(text);
        plain->setText(text);
        // setText() only schedules a paint; repaint() does it now, to match ShowText(), which has
        // painted when it returns.
        plain->repaint();
    }
    // Shows texts the TLabel already holds pictures of.
    void Cycle()
    {
        // Five texts but four different ones, so at least four pictures are expected afterwards.
        // The closing "12" comes back to a text shown before.
        for (const char* t : {"12", "34", "56", "78", "12"})
            Show(QString::fromLatin1(t));
        Settle();
    }
    // Grabs the panel's area from the window on the screen, so the panel, its label and anything
    // raised over them are all in the image. The common format keeps alpha out of the comparison.
    QImage Screen(QWidget* panel) const
    {
        const QPoint at = panel->mapTo(&host, QPoint(0, 0));
        return host.screen()
            ->grabWindow(host.winId(), at.x(), at.y(), panel->width(), panel->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

using Change = std::function<void(Pair&)>;

}  // namespace

// Lets the test table hold a std::function as a column and QFETCH read it back.
Q_DECLARE_METATYPE(Change)

class TstLabel : public QObject {
    Q_OBJECT
private slots:
    // Each row's change runs between two rounds of Cycle(), so pictures made before it exist when
    // it strikes.
    void samePixelsAsAPlainLabel_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addRow("nothing changed") << Change([](Pair&) {});
        QTest::addRow("text") << Change([](Pair& p) { p.Show(QStringLiteral("99")); });
        QTest::addRow("font") << Change([](Pair& p) {
            p.Both([](QLabel* l) {
                QFont f = l->font();
                f.setPixelSize(38);
                f.setItalic(true);
                l->setFont(f);
            });
        });
        QTest::addRow("palette") << Change([](Pair& p) {
            p.Both([](QLabel* l) {
                QPalette pal = l->palette();
                pal.setColor(QPalette::WindowText, Qt::yellow);
                l->setPalette(pal);
            });
        });
        QTest::addRow("size") << Change(
            [](Pair& p) { p.Both([](QLabel* l) { l->resize(50, 40); }); });
        // Size and text stay the same, but other rows of the label now cover the frame: the
        // panel's bottom line, y 60, moves from label row 60 to row 57.
        QTest::addRow("moved in its panel")
            << Change([](Pair& p) { p.Both([](QLabel* l) { l->move(20, 3); }); });
        QTest::addRow("disabled") << Change(
            [](Pair& p) { p.Both([](QLabel* l) { l->setEnabled(false); }); });
        QTest::addRow("style, disabled") << Change([](Pair& p) {
            QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"));
            // setStyle() does not take ownership; the host deletes the style, which both labels
            // share.
            windows->setParent(&p.host);
            p.Both([windows](QLabel* l) {
                l->setEnabled(false);
                l->setStyle(windows);
            });
        });
        QTest::addRow("alignment") << Change([](Pair& p) {
            p.Both([](QLabel* l) { l->setAlignment(Qt::AlignRight | Qt::AlignBottom); });
        });
        QTest::addRow("margin and indent") << Change([](Pair& p) {
            p.Both([](QLabel* l) {
                l->setMargin(4);
                l->setIndent(7);
            });
        });
        // Eight digits at 45 px do not fit in 66 px, so the text is clipped. The short text
        // between checks the way there and back.
        QTest::addRow("text wider than the label") << Change([](Pair& p) {
            p.Show(QStringLiteral("88888888"));
            p.Show(QStringLiteral("12"));
            p.Show(QStringLiteral("88888888"));
        });
        QTest::addRow("panel colour") << Change([](Pair& p) {
            // Nothing is called on the label in this row or the next ones for the panel: it has to
            // notice a change in what lies behind it.
            p.Panels([](QFrame* f) {
                QPalette pal = f->palette();
                pal.setColor(QPalette::Window, Qt::darkBlue);
                f->setPalette(pal);
            });
        });
        QTest::addRow("panel bevel") << Change(
            [](Pair& p) { p.Panels([](QFrame* f) { f->setFrameShadow(QFrame::Raised); }); });
        // The label still reaches x 70 and y 60, so the smaller panel clips it, and the panel's
        // right and bottom frame lines now run beneath it.
        QTest::addRow("panel resized under the label")
            << Change([](Pair& p) { p.Panels([](QFrame* f) { f->resize(60, 50); }); });
        QTest::addRow("panel no longer filled") << Change([](Pair& p) {
            p.Panels([](QFrame* f) { f->setAutoFillBackground(false); });
            p.Show(QStringLiteral("34"));
            p.Settle();
        });
        QTest::addRow("rich text") << Change([](Pair& p) {
            p.Both([](QLabel* l) { l->setTextFormat(Qt::RichText); });
            p.Show(QStringLiteral("<b>1</b>2"));
        });
        // The new label covers x 2 to 31 and y 25 to 54 of the panel, overlapping the first one
        // from x 5. A text painted at once underneath must leave it on top.
        QTest::addRow("a label raised over it") << Change([](Pair& p) {
            for (QFrame* f : {p.leftPanel, p.rightPanel}) {
                auto* over = new QLabel(QStringLiteral("Al"), f);
                QPalette pal = over->palette();
                pal.setColor(QPalette::WindowText, Qt::green);
                over->setPalette(pal);
                over->setGeometry(2, 25, 30, 30);
                over->show();
            }
            p.Settle();
            p.Show(QStringLiteral("34"));
        });
    }
    void samePixelsAsAPlainLabel()
    {
        QFETCH(Change, change);
        Pair p;
        p.Cycle();
        // Without these two checks the test could pass with the label painting like a plain one,
        // never using a picture.
        QVERIFY(p.cached->StandsOpaque());
        QVERIFY(p.cached->PictureCount() >= 4);  // the pictures are in play
        QCOMPARE(testing_support::FirstDifference(p.Screen(p.leftPanel), p.Screen(p.rightPanel)),
                 QString());

        change(p);
        p.Settle();
        // The texts again, now from pictures where they are still good.
        p.Cycle();
        QCOMPARE(testing_support::FirstDifference(p.Screen(p.leftPanel), p.Screen(p.rightPanel)),
                 QString());
        // Painting from a picture must not leave text() behind what is shown.
        QCOMPARE(p.cached->text(), p.plain->text());
    }

    void slowLabelsKeepNoPictures()
    {
        Pair p;
        // With no interval, no text counts as changing often: nothing is kept, and the pixels must
        // still match.
        p.cached->SetBusyInterval(0);
        p.Cycle();
        QCOMPARE(p.cached->PictureCount(), 0);
        QCOMPARE(testing_support::FirstDifference(p.Screen(p.leftPanel), p.Screen(p.rightPanel)),
                 QString());
    }

    void picturesStayWithinTheBudget()
    {
        // A label the size of a 1300 px display's hundredths: 140 KB a picture.
        Pair p;
        for (QFrame* f : {p.leftPanel, p.rightPanel})
            f->resize(260, 200);
        p.host.resize(560, 220);
        // Makes room for the wider panels: the left one ends at 270, the right one runs from 290
        // to 550 in a host of 560.
        p.rightPanel->move(290, 10);
        p.Both([](QLabel* l) { l->resize(200, 180); });
        // The second round asks again for texts whose pictures may have been dropped to stay
        // within the budget. At four bytes a pixel, 200 x 180 is 144,000 bytes, so a hundred would
        // take 14.4 MB.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 100; ++i)
                p.Show(QString::number(i).rightJustified(2, u'0'));
        QVERIFY(p.cached->PictureBytes() <= TLabel::kPictureBudget);
        QVERIFY(p.cached->PictureCount() > 0);
        QVERIFY(p.cached->PictureCount() < 100);
        p.Settle();
        QCOMPARE(testing_support::FirstDifference(p.Screen(p.leftPanel), p.Screen(p.rightPanel)),
                 QString());
    }

    // Pictures of each digit in each place: every two-digit text, the kerned "11" among
    // them, the same pixels as the plain label, and a text of other characters too.
    void digitsFromPicturesOfEachPlace_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addRow("45 px") << 45;
        QTest::addRow("a large font, outlines filled") << 90;
    }
    void digitsFromPicturesOfEachPlace()
    {
        QFETCH(int, pixels);
        Pair p;
        p.cached->KeepCharacters(QStringLiteral("0123456789"));
        // The font goes to the panel and reaches the label by inheritance. At 45 px the panel
        // becomes 130 x 90 and the label 110 x 90; the right panel then starts at 150, and the
        // host is 300 wide.
        p.Panels([&](QFrame* f) {
            QFont font = f->font();
            font.setPixelSize(pixels);
            f->setFont(font);
            f->resize(2 * pixels + 40, 2 * pixels);
        });
        p.rightPanel->move(p.leftPanel->x() + p.leftPanel->width() + 10, 10);
        p.host.resize(2 * p.leftPanel->width() + 40, p.leftPanel->height() + 20);
        p.Both([&](QLabel* l) { l->setGeometry(5, 0, 2 * pixels + 20, 2 * pixels); });
        for (int i = 0; i < 100; ++i)
            p.Show(QString::number(i).rightJustified(2, u'0'));
        // Guards against comparing labels that never painted from single characters.
        QVERIFY(p.cached->ShowsCharacterPictures());
        // Outlines of large glyphs move by what was drawn before (see tst_displaypixels).
        const int allowed = pixels > 64 ? 64 : 0;
        // All hundred were shown above; this sample is grabbed and compared, with repeated digits,
        // zeros in front and the kerned pair.
        for (int i : {0, 7, 10, 11, 19, 38, 41, 99}) {
            p.Show(QString::number(i).rightJustified(2, u'0'));
            p.Settle();
            QCOMPARE(testing_support::FirstDifference(p.Screen(p.leftPanel), p.Screen(p.rightPanel),
                                                      allowed),
                     QString());
        }
        // "a" is not among the characters kept, so this text cannot be put together from their
        // pictures alone.
        p.Show(QStringLiteral("7a"));
        p.Settle();
        QCOMPARE(testing_support::FirstDifference(p.Screen(p.leftPanel), p.Screen(p.rightPanel),
                                                  allowed),
                 QString());
    }

    void showTextPaintsOnceBeforeReturning()
    {
        struct Paints : QObject {
            int n = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                // Adds one for a paint and nothing for other events; returning false lets the
                // label still handle them.
                n += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        Pair p;
        // Installed once Pair has settled, so paints from the first showing are not counted.
        p.cached->installEventFilter(&paints);
        p.cached->ShowText(QStringLiteral("42"));
        QCOMPARE(paints.n, 1);
        QCOMPARE(p.cached->text(), QStringLiteral("42"));
        p.Settle();
        QCOMPARE(paints.n, 1);  // no second paint left for later
    }
};

QTEST_MAIN(TstLabel)
#include "tst_label.moc"
