// The X session the window tests stand on: a managed, framed window receives the keys and
// clicks sent through XTest, and the window manager's view of it can be read back.
#include "tests/support/xsession.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <X11/keysym.h>

using namespace testing_support;

// Each test shows a real window and compares what the X server reports with what Qt was told.
// Mapping, framing and input arrive asynchronously, hence the QTRY checks, which poll until the
// value settles.
class TestXSession : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // QSKIP in init() skips the test function about to run, so without a session each one is
        // skipped, not failed.
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
    }

    void managedWindowGetsFrameAndHints()
    {
        QWidget w;
        w.setMinimumSize(180, 90);
        w.resize(300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const quintptr id = w.winId();
        QTRY_VERIFY(xsession::IsMapped(id));
        QVERIFY(xsession::HasWindowManager());
        // The frame is the taller one once the window manager has added its title bar around the
        // client area.
        QTRY_VERIFY(xsession::FrameGeometry(id).height() > xsession::ClientGeometry(id).height());
        QCOMPARE(xsession::MinimumSizeHint(id), QSize(180, 90));
        w.hide();
        QTRY_VERIFY(!xsession::IsMapped(id));
    }

    void keysAndClicksArriveAsFromTheServer()
    {
        QWidget w;
        auto* edit = new QLineEdit(&w);
        auto* button = new QPushButton(QStringLiteral("go"), &w);
        auto* layout = new QVBoxLayout(&w);
        layout->addWidget(edit);
        layout->addWidget(button);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // XTest keys go to whichever window has the keyboard, so both X and Qt must agree that
        // this one is active before any are sent.
        QTRY_COMPARE(xsession::ActiveWindow(), w.winId());
        QTRY_VERIFY(w.isActiveWindow());
        edit->setFocus();
        xsession::Key(XK_a);
        // Shift held around the b key gives the capital in "aB".
        xsession::Key(XK_b, {XK_Shift_L});
        QTRY_COMPARE(edit->text(), QStringLiteral("aB"));
        xsession::Click(button->mapToGlobal(button->rect().center()));
        QTRY_COMPARE(clicks, 1);
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestXSession)
#include "tst_xsession.moc"
