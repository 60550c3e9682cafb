// Whether a window can be seen, as the component's sleep is told: every change said once,
// in order; a window never shown counts as seen.
#include "platform/gui/insight.h"

#include <QTest>
#include <QWidget>

class TstInSight : public QObject {
    Q_OBJECT
private slots:
    void followsShowingMinimisingAndHiding()
    {
        QWidget window;
        window.resize(200, 100);
        QList<bool> said;
        auto* sight = new platform::InSight(&window, [&](bool seen) { said << seen; });
        QVERIFY(sight->Seen());  // never shown yet: nothing waits for a first showing
        QVERIFY(said.isEmpty());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(sight->Seen());
        window.showMinimized();
        QTRY_VERIFY(!sight->Seen());
        window.showNormal();
        QTRY_VERIFY(sight->Seen());
        window.hide();
        QTRY_VERIFY(!sight->Seen());
        // Each change once, each an answer that differs from the one before.
        QVERIFY(said.size() >= 4);
        for (qsizetype i = 1; i < said.size(); ++i)
            QVERIFY(said[i] != said[i - 1]);
        QCOMPARE(said.back(), false);
    }
};

QTEST_MAIN(TstInSight)
#include "tst_insight.moc"
