// The tests' modal windows: a real box answered from inside its own loop, and a box that
// keeps coming back stopping the test program instead of hanging it.
#include "platform/gui/msgdlg.h"
#include "tests/support/modals.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace testing_support;
using platform::MessageDlg;
using platform::TMsgDlgType;

namespace {

const char* const kChildVariable = "TOCALIS_MODALS_CHILD";

// Code that asks again until the user says OK: with an answer that never is OK, for ever.
void AskUntilOk()
{
    while (MessageDlg(QStringLiteral("encore ?"), TMsgDlgType::mtConfirmation,
                      platform::mbNo | platform::mbOK, 0) != platform::mrOk) {
    }
}

// Presses the box's button captioned `caption`.
void Press(QWidget* modal, const QString& caption)
{
    for (QPushButton* b : modal->findChildren<QPushButton*>())
        if (b->text() == caption)
            b->click();
}

}  // namespace

class TestModals : public QObject {
    Q_OBJECT
private slots:
    // The box is real: shown, active, in its own loop; the answer presses its button.
    void realBoxAnsweredInItsLoop()
    {
        bool activeWhenAnswered = false;
        ModalAnswers modals([&](QWidget* modal) {
            activeWhenAnswered = modal->isVisible() && modal->isActiveWindow();
            Press(modal, QStringLiteral("&Non"));
        });
        QCOMPARE(MessageDlg(QStringLiteral("voulez vous réellement quitter l'application ?"),
                            TMsgDlgType::mtInformation, platform::mbNo | platform::mbOK, 0),
                 int(platform::mrNo));
        QVERIFY(activeWhenAnswered);
        QCOMPARE(int(modals.boxes.size()), 1);
        QCOMPARE(modals.boxes[0].caption, QStringLiteral("Information"));
        QCOMPARE(modals.boxes[0].buttons, (QStringList{"&Non", "&OK"}));
        QCOMPARE(modals.captions, QStringList{"Information"});
    }

    // The same box again and again: the child test program stops after a few rounds,
    // naming the box, where it would otherwise never end.
    void repeatedBoxStopsTheTest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("instant hook") << "instant";
        QTest::addRow("real box") << "real";
    }
    void repeatedBoxStopsTheTest()
    {
        QFETCH(QString, how);
        const QString child = qEnvironmentVariable(kChildVariable);
        if (child == QLatin1String("instant")) {
            RepeatGuard guard(3);
            const platform::ScopedMessageBoxHook hook(
                [&guard](const platform::MessageBoxRecord& box) {
                    guard.Seen(box.caption, box.text);
                    return int(platform::mrNo);
                });
            AskUntilOk();
            return;
        }
        if (child == QLatin1String("real")) {
            ModalAnswers modals([](QWidget* modal) { Press(modal, QStringLiteral("&Non")); }, 3);
            AskUntilOk();
            return;
        }
        if (!child.isEmpty())
            return;  // a child runs only its own row

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), how);
        process.setProcessEnvironment(environment);
        process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("-nocrashhandler"), QStringLiteral("repeatedBoxStopsTheTest:") +
                                                    QString::fromLatin1(QTest::currentDataTag())});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        const QString output =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(output.contains(QStringLiteral("the box \"encore ?\" came back 4 times")),
                 qPrintable(output));
    }
};

QTEST_MAIN(TestModals)
#include "tst_modals.moc"
