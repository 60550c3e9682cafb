// INSTALL's window under a real window manager: its designed place and size are those of
// its frame, as the window manager draws it, and the controls keep their places inside;
// its boxes stand over it, one after another; its whole flow goes by the keyboard.
#include "installetest.h"

#include "tests/support/xsession.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <X11/keysym.h>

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

    // Every box of a run stands over INSTALL, the second and later ones too (by then the
    // window manager may not have handed the focus back to INSTALL).
    void boxesStandOverInstall()
    {
        Env env;
        // Two files of the disk that cannot be copied: two boxes, then the end box.
        for (const char* name : {"TOCALIS.DOC", "MINUT.WAV"}) {
            QVERIFY(QFile::remove(env.a + "/" + name));
            QVERIFY(QDir().mkpath(env.a + "/" + name));
        }
        TForm1* w = env.Open();
        QVERIFY(QTest::qWaitForWindowExposed(w, 30000));
        Env::Click(w->ButtonContinuer);
        const platform::ScopedMessageBoxHook realBoxes{{}};
        QStringList owners;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("seen").toBool())
                return;
            box->setProperty("seen", true);
            const QWindow* parent = box->windowHandle()->transientParent();
            owners << (parent == w->windowHandle() ? box->text()
                                                   : "not over INSTALL: " + box->text());
            box->defaultButton()->click();
        });
        poll.start(20);
        Env::Click(w->ButtonInstaller);
        QCOMPARE(owners,
                 (QStringList{"impossible de copier le fichier TOCALIS.DOC",
                              "impossible de copier le fichier MINUT.WAV", owners.value(2)}));
        QVERIFY(owners.value(2).startsWith("L'installation n'est pas complète"));
    }

    // The whole flow by the keyboard, with real presses and releases: Enter goes from step
    // to step, Tab to another button, Enter presses it; the focus is seen on the button
    // that has it.
    void keyboardFlow()
    {
        Env env;
        TForm1* w = env.Open();
        QVERIFY(QTest::qWaitForWindowExposed(w, 30000));
        w->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == w, 30000);
        QCOMPARE(QApplication::focusWidget(), w->ButtonContinuer);
        const auto tabTo = [&](QWidget* target) {
            for (int i = 0; i < 8 && QApplication::focusWidget() != target; ++i) {
                xsession::Key(XK_Tab);
                xsession::Sync();
                QTest::qWait(20);
            }
            return QApplication::focusWidget() == target;
        };
        QVERIFY(tabTo(w->ButtonContinuer));
        const QImage focused = w->ButtonContinuer->grab().toImage();
        QVERIFY(tabTo(w->ButtonAnnuler));
        const QImage unfocused = w->ButtonContinuer->grab().toImage();
        // The focus frame: a dark blue border that the button without the focus lacks.
        const auto blue = [](const QImage& image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixelColor(x, y) == QColor(0, 0, 0x80);
            return n;
        };
        QVERIFY2(blue(focused) > 100 && blue(unfocused) == 0,
                 qPrintable(QString("%1 %2").arg(blue(focused)).arg(blue(unfocused))));
        QVERIFY(tabTo(w->ButtonContinuer));
        xsession::Key(XK_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->ButtonInstaller->isHidden(), 30000);
        // The next step has the focus, not the cancel.
        QCOMPARE(QApplication::focusWidget(), w->ButtonInstaller);
        // The lines of text are never on the way.
        for (QWidget* line :
             {static_cast<QWidget*>(w->InstallDisque), static_cast<QWidget*>(w->InstallFait),
              static_cast<QWidget*>(w->EditFichier)})
            QVERIFY(!line->hasFocus());
        xsession::Key(XK_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w->Termine(), 30000);
        QCOMPARE(env.Texts(), QStringList{kFini});
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestFrame)
#include "tst_installe_frame.moc"
