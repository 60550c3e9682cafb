// What the time display puts on the screen, pixel for pixel, against pictures recorded from
// the display as it was before its labels painted from a cache (reference/*.png). The same
// scenes run on the offscreen platform and, in tst_displaypixels_x11, under a private Xvfb,
// where the pictures are read back from the X server.
//
// The pictures were recorded once with TOCALIS_RECORD_DISPLAY_PIXELS=1 from that older display.
// Never record them again to make a change pass: a difference is a visible change.
//
// Above 64 px Qt fills glyph outlines instead of blitting cached glyphs, and the edges it
// gives a size depend on the sizes of the same face painted before it in the process (by a
// few levels of red). So every step has its own picture, and the scenes run in one fixed
// order, the whole program at once; a single row run alone may differ at the large sizes.
#include "display/affiche.h"

#ifdef TOCALIS_DISPLAY_PIXELS_X11
#include "tests/support/xsession.h"
#endif

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <memory>

namespace {

bool Recording() { return qEnvironmentVariableIntValue("TOCALIS_RECORD_DISPLAY_PIXELS") == 1; }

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

// What the screen shows of w and 5 px around it (what a child paints past its parent's
// edge shows there): the backing store offscreen, the X server's pixels under X.
QImage OnScreen(QWidget* w)
{
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0)) - QPoint(5, 5);
    return w->screen()
        ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width() + 10, w->height() + 10)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A shown host window holding one display.
struct Shown {
    QWidget host;
    TLabelHeure* d;
    Shown(QSize size, bool mainLook) : d(new TLabelHeure(&host))
    {
        host.resize(size + QSize(20, 20));
        if (mainLook)
            MainWindowLook(*d);
        d->SetBounds(10, 10, size.width(), size.height());
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        Settle();
    }
    // Lets every pending paint reach the screen (under X, the server too): a paint may
    // post another event (a child shown is painted one pass later).
    void Settle()
    {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
#ifdef TOCALIS_DISPLAY_PIXELS_X11
        testing_support::xsession::Sync();
#endif
    }
    void Digits(const char* h, const char* m, const char* s, const char* c)
    {
        d->SetHeure(QString::fromLatin1(h));
        d->SetMin(QString::fromLatin1(m));
        d->SetSec(QString::fromLatin1(s));
        d->SetCsec(QString::fromLatin1(c));
    }
};

// Compares the picture with the recorded one (or records it), naming the first difference.
void Check(const QImage& shown, const QString& name)
{
    const QString path = QStringLiteral(TOCALIS_DISPLAY_REFERENCE_DIR "/") + name + ".png";
    if (Recording()) {
        QVERIFY(QDir().mkpath(QStringLiteral(TOCALIS_DISPLAY_REFERENCE_DIR)));
        QVERIFY(shown.save(path));
        return;
    }
    QImage recorded(path);
    QVERIFY2(!recorded.isNull(), qPrintable(QStringLiteral("no picture ") + path));
    recorded = recorded.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), recorded.size());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != recorded.pixel(x, y)) {
                QFAIL(qPrintable(QStringLiteral("%1: pixel (%2, %3) is %4, was %5")
                                     .arg(name)
                                     .arg(x)
                                     .arg(y)
                                     .arg(shown.pixel(x, y), 8, 16)
                                     .arg(recorded.pixel(x, y), 8, 16)));
            }
}

}  // namespace

class TstDisplayPixels : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
#ifdef TOCALIS_DISPLAY_PIXELS_X11
        if (!testing_support::xsession::Active())
            QSKIP(qPrintable(testing_support::xsession::SkipReason()));
#endif
    }

    void scenes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("mainLook");
        QTest::addColumn<QString>("name");
        QTest::addRow("default 185 x 41") << QSize(185, 41) << false << "default_185x41";
        QTest::addRow("main window at 425") << QSize(330, 62) << true << "main_330x62";
        QTest::addRow("worked example 345 x 61") << QSize(345, 61) << true << "main_345x61";
        QTest::addRow("348 x 62: the hundredths past the panel's edge")
            << QSize(348, 62) << true << "main_348x62";
        QTest::addRow("517 x 93") << QSize(517, 93) << true << "main_517x93";
        QTest::addRow("690 x 124") << QSize(690, 124) << true << "main_690x124";
        QTest::addRow("1000 x 180") << QSize(1000, 180) << true << "main_1000x180";
    }
    void scenes()
    {
        QFETCH(QSize, size);
        QFETCH(bool, mainLook);
        QFETCH(QString, name);
        Shown s(size, mainLook);
        Check(OnScreen(s.d), name + "_fresh");

        s.Digits("12", "34", "56", "78");
        Check(OnScreen(s.d), name + "_digits");

        // A running stopwatch goes through every hundredth and comes back to the same texts.
        for (int c = 0; c < 100; ++c)
            s.d->SetCsec(QString::number(c).rightJustified(2, u'0'));
        s.Digits("13", "35", "57", "00");
        s.Digits("12", "34", "56", "78");
        s.Settle();
        Check(OnScreen(s.d), name + "_cycled");
#ifdef TOCALIS_DISPLAY_PIXELS_X11
        // What the X server drew from the pictures it keeps is on the screen checked here.
        QVERIFY(s.d->LabelC->ServerShows() > 0);
#endif

        // Through another size and back.
        s.d->SetBounds(10, 10, size.width() / 2, size.height() / 2);
        s.Settle();
        s.d->SetBounds(10, 10, size.width(), size.height());
        s.Settle();
        Check(OnScreen(s.d), name + "_resized");
    }

    // A window put over the display and taken away: the server has the display paint what
    // was covered again, which Qt does from its backing store, where the hundredths the
    // server drew never went.
    void uncoveredAfterServerPictures()
    {
#ifndef TOCALIS_DISPLAY_PIXELS_X11
        QSKIP("pictures are kept in the display server only under X");
#else
        Shown s(QSize(345, 61), true);
        for (int c = 0; c < 100; ++c)
            s.d->SetCsec(QString::number(c).rightJustified(2, u'0'));
        s.Digits("13", "35", "57", "00");
        s.Digits("12", "34", "56", "78");
        s.Settle();
        QVERIFY(s.d->LabelC->ServerShows() > 0);
        Check(OnScreen(s.d), "main_345x61_cycled");

        QWidget cover;
        cover.setGeometry(s.host.geometry());
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        cover.hide();
        testing_support::xsession::Sync();
        QTRY_VERIFY(!testing_support::xsession::IsMapped(cover.winId()));
        s.Settle();
        Check(OnScreen(s.d), "main_345x61_cycled");
#endif
    }

    // Marks replaced and emptied, a text wider than its box, and a label of the window's own
    // (the alarm mark) over the hours.
    void marksAndForeignLabel_data() { scenes_data(); }
    void marksAndForeignLabel()
    {
        QFETCH(QSize, size);
        QFETCH(bool, mainLook);
        QFETCH(QString, name);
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
        s.Settle();
        Check(OnScreen(s.d), name + "_marks");

        // The hours painted again under the alarm mark leave the same picture.
        s.d->SetHeure(QStringLiteral("00"));
        s.d->SetHeure(QStringLiteral("88888888"));
        s.Settle();
        Check(OnScreen(s.d), name + "_marks_again");
    }
};

#ifdef TOCALIS_DISPLAY_PIXELS_X11
TOCALIS_XSESSION_TEST_MAIN(TstDisplayPixels, {1280, 1024}, false)
#else
QTEST_MAIN(TstDisplayPixels)
#endif
#include "tst_displaypixels.moc"
