// What the time display puts on the screen, pixel for pixel, against a reference drawn in the
// same process when the display is read: a panel of the same frame, palette and font holding
// plain transparent QLabels with the fonts, colours, alignment and geometry of the display's
// labels and the texts the display should show. What this catches is a label whose own painting
// (its pictures, in the client or in the X server) differs from what Qt draws for such a
// label; the layout, fonts and colours the display gives its labels are checked in
// tst_labelheure. The same scenes run on the offscreen platform and, in
// tst_displaypixels_x11 (TOCALIS_TEST_XSESSION=1), under a private Xvfb, where both are read
// back from the X server.
#include "display/affiche.h"
#include "tests/support/pictures.h"
#include "tests/support/xsession.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <array>

namespace {

const bool kUnderX = qEnvironmentVariableIsSet("TOCALIS_TEST_XSESSION");

// What the seven labels should show, in the order of Labels().
using Texts = std::array<QString, 7>;
const Texts kFresh{"00", "00", "00", "00", "h", "'", "\""};
const Texts kDigits{"12", "34", "56", "78", "h", "'", "\""};

std::array<platform::TLabel*, 7> Labels(const TLabelHeure& d)
{
    return {d.LabelH, d.LabelM, d.LabelS, d.LabelC, d.LabelSepH, d.LabelSepM, d.LabelSepS};
}

// The main window's look: red bold Times digits on a black, lowered panel.
void MainWindowLook(TLabelHeure& d)
{
    QPalette p = d.palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::red);
    d.setPalette(p);
    QFont f(QStringLiteral("Times New Roman"));
    f.setBold(true);
    d.setFont(f);
    d.SetBevelLowered();
}

// Lets every pending paint reach the screen (under X, the server too): a paint may post
// another event (a child shown is painted one pass later).
void Settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    if (kUnderX)
        testing_support::xsession::Sync();
}

// What the screen shows of w and 5 px around it (what a child paints past its parent's
// edge shows there): the backing store offscreen, the X server's pixels under X.
QImage OnScreen(const QWidget* w)
{
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0)) - QPoint(5, 5);
    return w->screen()
        ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width() + 10, w->height() + 10)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A host window holding a panel 10 px in from its corner, shown at `at`: under X the
// display and its reference must not cover each other, or the server keeps no pixels of
// the one below to read back.
void ShowHost(QWidget& host, QSize panel, QPoint at)
{
    host.resize(panel + QSize(20, 20));
    host.move(at);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    Settle();
}

// A shown host window holding one display whose labels keep a picture of every text,
// however slowly the test runs (they keep none for a text that changes seldom).
struct Shown {
    QWidget host;
    TLabelHeure* d;
    Shown(QSize size, bool mainLook) : d(new TLabelHeure(&host))
    {
        for (platform::TLabel* label : Labels(*d))
            label->SetBusyInterval(24 * 3600 * 1000);
        if (mainLook)
            MainWindowLook(*d);
        d->SetBounds(10, 10, size.width(), size.height());
        ShowHost(host, size, QPoint(0, 0));
    }
    void Digits(const char* h, const char* m, const char* s, const char* c)
    {
        d->SetHeure(QString::fromLatin1(h));
        d->SetMin(QString::fromLatin1(m));
        d->SetSec(QString::fromLatin1(s));
        d->SetCsec(QString::fromLatin1(c));
    }
};

// Counts the exposures that leave a window shown.
struct Exposures : QObject {
    int count = 0;
    explicit Exposures(QWindow* window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            ++count;
        return false;
    }
};

// The display drawn by Qt's own labels, shown below it: the display's children copied in
// their order (so what is above stays above), each of its own labels as a plain QLabel
// showing the expected text, any other label as it is.
struct Reference {
    QWidget host;
    QFrame* panel;
    Reference(const TLabelHeure& d, const Texts& texts) : panel(new QFrame(&host))
    {
        panel->setFrameStyle(d.frameStyle());
        panel->setLineWidth(d.lineWidth());
        panel->setMidLineWidth(d.midLineWidth());
        panel->setPalette(d.palette());
        panel->setFont(d.font());
        panel->setAutoFillBackground(d.autoFillBackground());
        panel->setGeometry(d.geometry());
        const auto own = Labels(d);
        for (const QObject* child : d.children()) {
            const auto* from = qobject_cast<const QLabel*>(child);
            if (!from)
                continue;
            const auto at = std::find(own.begin(), own.end(), from);
            auto* to = new QLabel(at == own.end() ? from->text() : texts[at - own.begin()], panel);
            to->setTextFormat(from->textFormat());
            to->setAlignment(from->alignment());
            to->setAutoFillBackground(from->autoFillBackground());
            to->setFont(from->font());
            to->setPalette(from->palette());
            to->setGeometry(from->geometry());
            to->setVisible(from->isVisible());
        }
        ShowHost(host, d.size(), d.window()->pos() + QPoint(0, d.window()->height() + 20));
    }
};

// Qt fills the outlines of glyphs larger than 64 px, and moves them by a fraction of a pixel
// that the glyphs drawn before in the process decide. The display's pictures and their
// reference are drawn at different moments, so their edges may differ at those sizes: by up
// to 12 levels of 255 in these scenes run in any order, and up to 39 in the serif and sans
// faces installed here after random histories of small text. An edge moved by a quarter of
// a pixel (64 levels) is allowed there; a wrong or stale digit, or a picture a pixel off,
// moves the edges of these bold glyphs by a whole pixel, 128 levels and more. Smaller
// glyphs come from Qt's cache of their images and must be the same.
constexpr int kOutlinePixels = 64;
constexpr int kMovedEdgeLevels = 64;

// How what the display shows differs from its reference: empty when not at all, else the
// first pixel that differs by more than allowed.
QString Difference(const TLabelHeure& d, const Texts& texts)
{
    const Reference reference(d, texts);
    const QImage shown = OnScreen(&d);
    const QImage expected = OnScreen(reference.panel);
    const int allowed = d.LabelH->font().pixelSize() > kOutlinePixels ? kMovedEdgeLevels : 0;
    return testing_support::FirstDifference(shown, expected, allowed);
}

}  // namespace

class TstDisplayPixels : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (kUnderX && !testing_support::xsession::Active())
            QSKIP(qPrintable(testing_support::xsession::SkipReason()));
    }

    void scenes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("mainLook");
        QTest::addRow("default 185 x 41") << QSize(185, 41) << false;
        QTest::addRow("main window at 425") << QSize(330, 62) << true;
        QTest::addRow("worked example 345 x 61") << QSize(345, 61) << true;
        QTest::addRow("348 x 62: the hundredths past the panel's edge") << QSize(348, 62) << true;
        QTest::addRow("517 x 93") << QSize(517, 93) << true;
        QTest::addRow("690 x 124") << QSize(690, 124) << true;
        QTest::addRow("1000 x 180") << QSize(1000, 180) << true;
    }
    void scenes()
    {
        QFETCH(QSize, size);
        QFETCH(bool, mainLook);
        Shown s(size, mainLook);
        QCOMPARE(Difference(*s.d, kFresh), QString());

        s.Digits("12", "34", "56", "78");
        QCOMPARE(Difference(*s.d, kDigits), QString());

        // A running stopwatch goes through every hundredth and comes back to the same texts.
        for (int c = 0; c < 100; ++c)
            s.d->SetCsec(QString::number(c).rightJustified(2, u'0'));
        s.Digits("13", "35", "57", "00");
        s.Digits("12", "34", "56", "78");
        Settle();
        QCOMPARE(Difference(*s.d, kDigits), QString());
        // Shown from pictures of each digit in its place, at every size here.
        QVERIFY(s.d->LabelC->ShowsCharacterPictures());
        // What the X server drew from the pictures it keeps is on the screen checked here.
        if (kUnderX)
            QVERIFY(s.d->LabelC->ServerShows() > 0);

        // Through another size, where no picture of the first may show, and back.
        s.d->SetBounds(10, 10, size.width() / 2, size.height() / 2);
        Settle();
        QCOMPARE(Difference(*s.d, kDigits), QString());
        s.d->SetBounds(10, 10, size.width(), size.height());
        Settle();
        QCOMPARE(Difference(*s.d, kDigits), QString());
    }

    // A window put over the display and taken away: the server has the display paint what
    // was covered again, which Qt does from its backing store, where the hundredths the
    // server drew never went.
    void uncoveredAfterServerPictures()
    {
        if (!kUnderX)
            QSKIP("pictures are kept in the display server only under X");
        Shown s(QSize(345, 61), true);
        for (int c = 0; c < 100; ++c)
            s.d->SetCsec(QString::number(c).rightJustified(2, u'0'));
        s.Digits("13", "35", "57", "00");
        s.Digits("12", "34", "56", "78");
        Settle();
        QVERIFY(s.d->LabelC->ServerShows() > 0);
        QCOMPARE(Difference(*s.d, kDigits), QString());

        QWidget cover;
        cover.setGeometry(s.host.geometry());
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        // The expose reaches Qt some time after the cover is gone, and Qt paints and flushes
        // what it exposes while delivering it: compared as soon as it has come, what is
        // checked is that repaint, and a region never repainted still fails.
        Exposures uncovered(s.host.windowHandle());
        cover.hide();
        QTRY_VERIFY_WITH_TIMEOUT(uncovered.count > 0, 20000);
        QCOMPARE(Difference(*s.d, kDigits), QString());
    }

    // Marks replaced and emptied, a text wider than its box, and a label of the window's own
    // (the alarm mark) over the hours.
    void marksAndForeignLabel_data() { scenes_data(); }
    void marksAndForeignLabel()
    {
        QFETCH(QSize, size);
        QFETCH(bool, mainLook);
        Shown s(size, mainLook);
        auto* al = new QLabel(QStringLiteral("Al"), s.d);
        QPalette p = al->palette();
        p.setColor(QPalette::WindowText, QColor(0x00, 0xFF, 0x00));
        al->setPalette(p);
        const int cell = (size.width() - 10) / 15;
        al->setGeometry(2, size.height() * 2 / 5, cell, size.height() / 2);
        al->show();
        s.d->SetSeparateurM(QChar(u'x'));
        s.d->SetSeparateurS(QChar(u'-'));
        s.d->SetSeparateurS(QChar(u'\0'));
        s.Digits("88888888", "07", "5", "");
        Settle();
        // The hundredths' field starts empty: setting it empty changes nothing, "00" stays.
        const Texts marks{"88888888", "07", "5", "00", "h", "x", ""};
        QCOMPARE(Difference(*s.d, marks), QString());

        // The hours painted again under the alarm mark leave the same picture.
        s.d->SetHeure(QStringLiteral("00"));
        s.d->SetHeure(QStringLiteral("88888888"));
        Settle();
        QCOMPARE(Difference(*s.d, marks), QString());
    }
};

// Under X, the session starts before the application object, as TOCALIS_XSESSION_TEST_MAIN
// has it; offscreen, the same start as QTEST_MAIN's.
int main(int argc, char** argv)
{
    if (kUnderX && !testing_support::xsession::Start({QSize(1280, 1024), false}) &&
        !testing_support::xsession::ToolMissing())
        return 1;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstDisplayPixels tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_displaypixels.moc"
