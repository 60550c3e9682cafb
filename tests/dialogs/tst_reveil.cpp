// The alarm dialog: the masked edit, the alarm-time entry and its warning, Cancel putting the
// text back, and the alarm mark following the switch.
#include "dialogs/reveil.h"
#include "tests/dialogs/dlgtest.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTest>

using dialog_tests::Activate;
using dialog_tests::ClickMark;
using dialog_tests::DialogTestEnv;
using dialog_tests::kLeftOpen;
using dialog_tests::RunModal;
using platform::mrCancel;
using platform::mrNone;
using platform::mrOk;

namespace {

const QString kBlank = QStringLiteral("  h   '   \"");
// Typing nothing leaves this text: the mask's last field makes 0 the blank, so the six digit
// places read as zeros between the fixed h, ' and " marks. It is also the text a rejected entry is
// reset to.
const QString kMidnight = QStringLiteral("00h 00' 00\"");
const QString kWarning = QStringLiteral("le temps saisi doit être du type 23h 59' 59\"");

// Gives a time of day as a fraction of a day, the unit TAlarm is compared in. For example 7h 30'
// 00" is 27000 / 86400 = 0.3125.
double Hms(int h, int m, int s) { return (h * 3600.0 + m * 60.0 + s) / 86400.0; }

// Counts the calls of the virtual FormActivate and then hands over to the real step, so the dialog
// behaves as usual while a test can tell whether the step ran once or twice.
class CountingReveil : public TReveilDlg {
public:
    using TReveilDlg::TReveilDlg;
    void FormActivate() override
    {
        ++activations;
        TReveilDlg::FormActivate();
    }
    int activations = 0;
};

// Types `keys` into the edit from its first position, as the user would.
void TypeEntry(platform::TMaskEdit* edit, const QString& keys)
{
    // The position is set after the focus, so that typing starts at the first digit wherever the
    // cursor was. Keys overwrite digits and step over the fixed marks: "073000" gives 07h 30' 00".
    edit->setFocus();
    edit->setCursorPosition(0);
    // With no keys the edit gets the focus but keeps its text, which is what the "untouched:
    // midnight" row relies on.
    if (!keys.isEmpty())
        QTest::keyClicks(edit, keys);
}

}  // namespace

// The environment, main window, label and stopwatch live for the whole run, while init() builds a
// new dialog for each test row. State set on the shared objects therefore carries over unless
// init() or the test resets it; labelAl's visibility is not reset by init().
class TstReveil : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogTestEnv> env;
    std::unique_ptr<QWidget> mainWindow;
    // Owned by mainWindow, its parent, so it must not be deleted here and dangles once mainWindow
    // is reset.
    QLabel* labelAl = nullptr;
    std::unique_ptr<Tchrono1> chrono;
    std::unique_ptr<TReveilDlg> dlg;

private slots:
    void initTestCase()
    {
        env = std::make_unique<DialogTestEnv>();
        mainWindow = std::make_unique<QWidget>();
        labelAl = new QLabel(QStringLiteral("Al"), mainWindow.get());
        chrono = std::make_unique<Tchrono1>();
    }
    void cleanupTestCase()
    {
        // The dialog was given raw pointers to the stopwatch, the label and the main window, so it
        // goes before them. The environment was made first and goes last.
        dlg.reset();
        chrono.reset();
        mainWindow.reset();
        env.reset();
    }
    void init()
    {
        // The tests count boxes from zero, so a warning recorded by an earlier row must not
        // remain.
        env->Clear();
        chrono->TAlarm = 0;
        chrono->ActiveAlarm = false;
        // The stopwatch is reset before the dialog is built on it. The assignment deletes the
        // previous dialog after the new one exists, so two are alive for a moment.
        dlg = std::make_unique<TReveilDlg>(chrono.get(), labelAl, mainWindow.get());
    }

    void maskedEdit()
    {
        platform::TMaskEdit* edit = dlg->MaskEdit2;
        QCOMPARE(edit->EditMask(), QStringLiteral("99h 99' 99\";1;0"));
        // 11 characters of mask proper plus the 4 of ";1;0" make 15; the maxLength below counts
        // just the 11.
        QCOMPARE(edit->EditMask().size(), 15);
        QCOMPARE(edit->maxLength(), 11);
        QCOMPARE(edit->EditText(), kMidnight);  // the blank mask at program start
        QCOMPARE(edit->font().family(), "Arial Rounded MT Bold");
        QCOMPARE(edit->font().pixelSize(), 48);
        QVERIFY(edit->font().bold());
        QCOMPARE(edit->palette().color(QPalette::Text), QColor(Qt::red));
        const QColor base = edit->palette().color(QPalette::Base);
        // Equal channels mean a neutral grey; its level may lie anywhere from 0xB0 to 0xD0, since
        // the exact shade is left open.
        QVERIFY2(base.red() == base.green() && base.green() == base.blue() && base.red() >= 0xB0 &&
                     base.red() <= 0xD0,
                 qPrintable(base.name()));
        // The whole entry shows in the box, whatever face stands in for the one asked for.
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        QVERIFY(QFontMetrics(edit->font()).horizontalAdvance(kMidnight) <=
                edit->width() - 2 * frame - 4);
        QVERIFY(QFontMetrics(edit->font()).height() <= edit->height() - 2 * frame);

        QCOMPARE(dlg->ReveilCB->font().family(), "Arial");
        QCOMPARE(dlg->ReveilCB->font().pixelSize(), 19);
        QVERIFY(dlg->ReveilCB->font().bold());
        QCOMPARE(dlg->ReveilCB->palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void entry_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("actif");
        QTest::addColumn<QString>("shown");  // what the edit shows once typed
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<double>("alarm");
        QTest::addRow("07h 30' 00") << "073000"
                                    << ":" << false << "07h 30' 00\"" << false << 0.3125;
        QTest::addRow("untouched: midnight") << ""
                                             << ":" << false << kMidnight << false << 0.0;
        QTest::addRow("23h 59' 59 accepted")
            << "235959"
            << ":" << true << "23h 59' 59\"" << false << Hms(23, 59, 59);
        // The smallest hour out of range: 24 is refused even with zero minutes and seconds. The
        // next two rows do the same for 60 minutes and 60 seconds.
        QTest::addRow("24h 00' 00 rejected") << "24"
                                             << ":" << false << "24h 00' 00\"" << true << 0.0;
        QTest::addRow("12h 60' 00 rejected") << "1260"
                                             << ":" << false << "12h 60' 00\"" << true << 0.0;
        QTest::addRow("12h 00' 60 rejected") << "120060"
                                             << ":" << false << "12h 00' 60\"" << true << 0.0;
        // A rejected time does not cancel the switch: the alarm is stored as 0.0, midnight, and is
        // still turned on.
        QTest::addRow("25h, Actif: on at midnight") << "25"
                                                    << ":" << true << "25h 00' 00\"" << true << 0.0;
        // A lone 7 lands in the tens place and the blank units place reads 0, giving 70 hours,
        // which is rejected. The next row types the leading zero and gets 7 hours.
        QTest::addRow("7 alone reads 70") << "7"
                                          << ":" << false << "70h 00' 00\"" << true << 0.0;
        QTest::addRow("07 reads 7") << "07"
                                    << ":" << false << "07h 00' 00\"" << false << Hms(7, 0, 0);
        QTest::addRow("9 seconds") << "000009"
                                   << ":" << false << "00h 00' 09\"" << false << Hms(0, 0, 9);
        // The time separator in force must not matter, as the mask has its own marks: the same
        // keys give the same 0.3125 as with ':'.
        QTest::addRow("separator '.'") << "073000"
                                       << "." << false << "07h 30' 00\"" << false << 0.3125;
        QTest::addRow("separator '.', rejected") << "99"
                                                 << "." << true << "99h 00' 00\"" << true << 0.0;
    }
    void entry()
    {
        QFETCH(QString, keys);
        QFETCH(QString, separator);
        QFETCH(bool, actif);
        QFETCH(QString, shown);
        QFETCH(bool, rejected);
        QFETCH(double, alarm);
        platform::RegionalSettings regional;
        regional.TimeSeparator = separator.front();
        // Must be a named local, so that it lives until the end of the test and covers the whole
        // modal run.
        const platform::ScopedRegional inForce(regional);
        // 0.75 is 18h, which no row expects, so a dialog that stored nothing would fail. Hiding
        // the mark likewise makes the rows with the switch on prove that it gets shown.
        chrono->TAlarm = 0.75;
        labelAl->hide();
        QString typed;
        const int got = RunModal(dlg.get(), [&] {
            TypeEntry(dlg->MaskEdit2, keys);
            // Read before OK is pressed, because a rejected entry is replaced by midnight and the
            // typed text would be lost.
            typed = dlg->MaskEdit2->EditText();
            if (actif)
                ClickMark(dlg->ReveilCB);
            QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        });
        QCOMPARE(typed, shown);
        // The dialog closes with OK even after the warning.
        QCOMPARE(got, int(mrOk));
        QVERIFY(!dlg->isVisible());
        // An absolute tolerance, since several rows expect 0.0, where the relative comparison
        // QCOMPARE uses for doubles is of no use. 1e-12 of a day is far below one second, about
        // 1.16e-5.
        QVERIFY2(qAbs(chrono->TAlarm - alarm) < 1e-12, qPrintable(QString::number(chrono->TAlarm)));
        QCOMPARE(chrono->ActiveAlarm, actif);
        // isHidden() tells the label's own state. isVisible() would be false whatever the dialog
        // did, because the main window is never shown.
        QCOMPARE(!labelAl->isHidden(), actif);
        if (rejected) {
            QCOMPARE(int(env->boxes.size()), 1);
            const platform::MessageBoxRecord& box = env->boxes.front();
            QCOMPARE(box.text, kWarning);
            // The ê must count as one character; a wrongly decoded source could turn it into two
            // in both texts and still pass the comparison above.
            QCOMPARE(box.text.size(), 44);
            QCOMPARE(box.type, platform::TMsgDlgType::mtWarning);
            QCOMPARE(box.caption, "Avertissement");
            QCOMPARE(box.buttons, QStringList{"&OK"});
            QCOMPARE(dlg->MaskEdit2->EditText(), kMidnight);
        } else {
            QVERIFY(env->boxes.empty());
            QCOMPARE(dlg->MaskEdit2->EditText(), shown);
        }
    }

    // Enter anywhere presses OK, in the edit as well.
    void enterInTheEdit()
    {
        const int got = RunModal(dlg.get(), [&] {
            // Four keys fill hours and minutes; the untouched seconds stay 00, hence 0.3125.
            TypeEntry(dlg->MaskEdit2, QStringLiteral("0730"));
            QTest::keyClick(dlg->MaskEdit2, Qt::Key_Return);
        });
        QCOMPARE(got, int(mrOk));
        QCOMPARE(chrono->TAlarm, 0.3125);
    }

    void cancelPutsTextBack_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::addRow("Cancel button") << false;
        QTest::addRow("Esc in the edit") << true;
    }
    void cancelPutsTextBack()
    {
        QFETCH(bool, byEsc);
        // A text other than midnight tells putting the old text back from merely clearing the
        // edit.
        dlg->MaskEdit2->SetEditText(QStringLiteral("08h 15' 00\""));
        chrono->TAlarm = 0.25;
        chrono->ActiveAlarm = true;
        QString typed;
        const int got = RunModal(dlg.get(), [&] {
            TypeEntry(dlg->MaskEdit2, QStringLiteral("1130"));
            typed = dlg->MaskEdit2->EditText();
            // Activation has set the switch from ActiveAlarm, which is true, so this click turns
            // it off. Cancel must turn it on again.
            ClickMark(dlg->ReveilCB);
            if (byEsc)
                QTest::keyClick(dlg->MaskEdit2, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        });
        QCOMPARE(got, int(mrCancel));
        QCOMPARE(typed, "11h 30' 00\"");
        QCOMPARE(dlg->MaskEdit2->EditText(), "08h 15' 00\"");
        QVERIFY(dlg->ReveilCB->isChecked());
        QCOMPARE(chrono->TAlarm, 0.25);
        QVERIFY(chrono->ActiveAlarm);
        QVERIFY(!labelAl->isHidden());
        QVERIFY(env->boxes.empty());
    }

    // Closed by its title bar: nothing stored, nothing put back; the next showing keeps the
    // typed text and saves it for Cancel.
    void closeKeepsTypedText()
    {
        chrono->TAlarm = 0.25;
        const int got = RunModal(dlg.get(), [&] {
            TypeEntry(dlg->MaskEdit2, QStringLiteral("1130"));
            ClickMark(dlg->ReveilCB);
            dlg->close();
        });
        QCOMPARE(got, int(mrNone));
        QCOMPARE(dlg->MaskEdit2->EditText(), "11h 30' 00\"");
        // The switch stays as the user left it while ActiveAlarm is still false. The two disagree
        // until the next showing.
        QVERIFY(dlg->ReveilCB->isChecked());
        QCOMPARE(chrono->TAlarm, 0.25);
        QVERIFY(!chrono->ActiveAlarm);

        // Cancel puts back the text the showing found, the one typed before the close.
        bool boxShown = true;
        // boxShown starts as true, the wrong answer, so the check below also fails if this body
        // never runs. Typing 22 makes the text 22h 30' 00", which Cancel must undo.
        RunModal(dlg.get(), [&] {
            boxShown = dlg->ReveilCB->isChecked();
            TypeEntry(dlg->MaskEdit2, QStringLiteral("22"));
            QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        });
        QVERIFY(!boxShown);  // re-synchronised with ActiveAlarm
        QCOMPARE(dlg->MaskEdit2->EditText(), "11h 30' 00\"");
        QCOMPARE(chrono->TAlarm, 0.25);
    }

    // The dialog never fills the edit from TAlarm.
    void editNotFilledFromAlarm()
    {
        // 0.3125 would read 07h 30' 00" if the dialog copied it into the edit, so it cannot be
        // mistaken for the midnight expected.
        chrono->TAlarm = 0.3125;
        QString shown;
        RunModal(dlg.get(), [&] { shown = dlg->MaskEdit2->EditText(); });
        QCOMPARE(shown, kMidnight);
    }

    void alarmMark_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("how");  // "ok" or "cancel", after the user flips the switch
        QTest::addColumn<bool>("markAfter");
        QTest::addRow("on, OK after switching off") << true << "ok" << false;
        QTest::addRow("off, OK after switching on") << false << "ok" << true;
        QTest::addRow("on, Cancel after switching off") << true << "cancel" << true;
        QTest::addRow("off, Cancel after switching on") << false << "cancel" << false;
    }
    void alarmMark()
    {
        QFETCH(bool, active);
        QFETCH(QString, how);
        QFETCH(bool, markAfter);
        chrono->ActiveAlarm = active;
        // The mark starts in the wrong state on purpose, and markShown with it, so the check
        // passes only if the activation corrects the mark.
        labelAl->setVisible(!active);
        bool markShown = !active;
        RunModal(dlg.get(), [&] {
            markShown = !labelAl->isHidden();  // the activation shows or hides it
            // One click always flips the switch, as activation has just matched it to ActiveAlarm.
            // OK then stores the opposite of `active`, and Cancel leaves `active` as it was.
            ClickMark(dlg->ReveilCB);
            QTest::mouseClick(how == "ok" ? dlg->OKBtn : dlg->CancelBtn, Qt::LeftButton);
        });
        QCOMPARE(markShown, active);
        QCOMPARE(!labelAl->isHidden(), markAfter);
        QCOMPARE(chrono->ActiveAlarm, markAfter);
    }

    // The warning is a real box over the dialog: when it closes and the dialog is active
    // again, the activation step does not run a second time.
    void warningDoesNotRepeatActivation()
    {
        CountingReveil counted(chrono.get(), labelAl, mainWindow.get());
        chrono->ActiveAlarm = false;
        bool boxWasActive = false, dialogActiveAgain = false;
        // Runs while the dialog is still handling OK, so the locals captured by reference are
        // alive.
        env->onBox = [&](const platform::MessageBoxRecord& record) {
            QMessageBox box(QMessageBox::Warning, record.caption, record.text, QMessageBox::Ok,
                            &counted);
            // Queued before exec(), which blocks: the timer fires inside the box's own event loop,
            // activates the box and closes it. Without it the test would hang there.
            QTimer::singleShot(0, &box, [&] {
                boxWasActive = Activate(&box);
                box.accept();
            });
            box.exec();
            dialogActiveAgain = Activate(&counted);
            // Were the activation to run again now, it would copy this into the switch.
            chrono->ActiveAlarm = true;
            // Delivers activation events still waiting, so that a repeated step would happen now
            // and be counted.
            QCoreApplication::processEvents();
        };
        const int got = RunModal(&counted, [&] {
            // The dialog must really be the active window first, or losing and regaining
            // activation around the box would prove nothing. 30 hours is then out of range and
            // brings up the warning.
            Activate(&counted);
            TypeEntry(counted.MaskEdit2, QStringLiteral("30"));
            QTest::mouseClick(counted.OKBtn, Qt::LeftButton);
        });
        QCOMPARE(got, int(mrOk));
        QCOMPARE(int(env->boxes.size()), 1);
        QVERIFY(boxWasActive);
        QVERIFY(dialogActiveAgain);
        QCOMPARE(counted.activations, 1);
        QVERIFY(!chrono->ActiveAlarm);  // taken from the switch, which was not re-synchronised
        // A new showing does run the step again: the count goes from 1 to 2, so the step is held
        // back within a showing, not for the dialog's lifetime.
        RunModal(&counted, [&] { QTest::mouseClick(counted.CancelBtn, Qt::LeftButton); });
        QCOMPARE(counted.activations, 2);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstReveil)
#include "tst_reveil.moc"
