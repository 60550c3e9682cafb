// INSTALL's window under a real window manager: its designed place and size are those of
// its frame, as the window manager draws it, and the controls keep their places inside.
#include "installetest.h"

#include "tests/support/xsession.h"

#include <QApplication>

using namespace installe_tests;
using namespace testing_support;

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
    }

    void designedPlaceAndSizeAreTheFrames()
    {
        Env env;
        TForm1* w = env.Open();
        // Waits long enough for a loaded machine; a healthy one answers within milliseconds.
        constexpr int kWait = 30000;
        QVERIFY(QTest::qWaitForWindowExposed(w, kWait));
        const quintptr id = w->winId();
        QTRY_VERIFY_WITH_TIMEOUT(
            xsession::FrameGeometry(id).height() > xsession::ClientGeometry(id).height(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(xsession::FrameGeometry(id), QRect(199, 149, 435, 300), kWait);
        QCOMPARE(w->frameGeometry(), QRect(199, 149, 435, 300));
        const QRect client = xsession::ClientGeometry(id);
        QCOMPARE(w->Label1->mapToGlobal(QPoint(0, 0)), client.topLeft() + QPoint(76, 16));
        QVERIFY(w->ButtonAnnuler->geometry().right() < client.width());
        QVERIFY(w->Label2->geometry().bottom() < client.height());
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestFrame)
#include "tst_installe_frame.moc"
