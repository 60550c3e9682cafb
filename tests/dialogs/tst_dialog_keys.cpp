// Enter, Esc and F1 in the four dialogs, as the window system delivers them to the focused
// control: the focused push button takes Enter; OK takes it only while no other button has
// the focus. Esc cancels, or closes a box with nothing to cancel; F1 acts as Aide.
#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "platform/gui/application.h"
#include "tests/dialogs/dlgtest.h"

#include <QLabel>
#include <QTest>
#include <QWindow>

using dialog_tests::Activate;
using dialog_tests::DialogSet;
using dialog_tests::DialogTestEnv;
using dialog_tests::kLeftOpen;
using dialog_tests::RunModal;
using platform::mrCancel;
using platform::mrOk;

// One set of dialogs serves all rows, and the inherited pointers refer into it from initTestCase
// until cleanupTestCase. A row runs as data, then Run, which shows the dialog and types the keys
// inside its loop, then checks on the result, the stored option and the recorded launches.
class TstDialogKeys : public QObject, private dialog_tests::DialogParts {
    Q_OBJECT

    std::unique_ptr<DialogSet> set;

    // The option each dialog changes here, as OK would store it (the about box has none).
    bool Option(const QString& dialog) const
    {
        if (dialog == QLatin1String("countdown"))
            return chrono->RepetMinut;
        if (dialog == QLatin1String("alarm"))
            return chrono->ActiveAlarm;
        if (dialog == QLatin1String("preferences"))
            return chrono->SonContinu;
        // The about box stores nothing, so its rows expect false whatever key ends it.
        return false;
    }
    // Shows the dialog, changes its option on screen, then types `keys` into its window:
    // T Tab, E Return, K the keypad's Enter, X Esc, F F1.
    int Run(const QString& dialog, const QString& keys, bool& stillOpen)
    {
        QDialog* d = nullptr;
        // Stays null for the about box, which has no option to change.
        QAbstractButton* change = nullptr;
        if (dialog == QLatin1String("countdown")) {
            d = minut;
            change = minut->RepMinutCB;
        } else if (dialog == QLatin1String("alarm")) {
            d = reveil;
            change = reveil->ReveilCB;
        } else if (dialog == QLatin1String("preferences")) {
            d = prefs;
            change = prefs->SonContinuCb;
        } else {
            d = about;
        }
        // Captures by reference, which holds because the modal call returns only after the action
        // has run.
        const auto action = [&] {
            // Without activation no key is typed and stillOpen keeps the caller's false. The row
            // then fails either way: the result is kLeftOpen, and a row that expects kLeftOpen
            // also expects stillOpen to be true.
            if (!Activate(d))
                return;
            // Done after the showing, since activation copies the component's option to the
            // control and would undo an earlier change. init() cleared the options, so the toggle
            // turns the control on.
            if (change)
                change->setChecked(!change->isChecked());
            // Keys go to the window, not to a chosen widget, so the focus left by earlier keys
            // decides who gets them. A key that may close the dialog comes last in each row.
            for (QChar k : keys) {
                if (k == u'T')
                    QTest::keyClick(d->windowHandle(), Qt::Key_Tab);
                else if (k == u'E')
                    QTest::keyClick(d->windowHandle(), Qt::Key_Return);
                else if (k == u'K')
                    QTest::keyClick(d->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
                else if (k == u'X')
                    QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
                else if (k == u'F')
                    QTest::keyClick(d->windowHandle(), Qt::Key_F1);
            }
            // Read before RunModal ends an open dialog; after the loop it would be false in any
            // case.
            stillOpen = d->isVisible();
        };
        return set->ShowModalOf(d, action);
    }

private slots:
    void initTestCase()
    {
        set = std::make_unique<DialogSet>();
        // Must follow the creation of the set, as it copies the pointers held in it.
        Bind(*set);
    }
    void cleanupTestCase() { set.reset(); }
    void init()
    {
        env->Clear();
        // All options start off, so a true value afterwards can only have been stored by OK.
        chrono->RepetMinut = false;
        chrono->ActiveAlarm = false;
        chrono->SonContinu = false;
        platform::Application().SetHelpFile(QStringLiteral("TOCALIHP.HLP"));
    }

    void enter_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("help");  // the context shown, if any
        // The column is declared int and Qt Test checks the type of streamed values, so the
        // results are first turned into plain ints.
        const int ok = mrOk;
        const int cancel = mrCancel;
        // The focus starts on OK: "E" presses it, while "TE" moves one step to the Cancel button
        // and presses that, so nothing is stored.
        for (const char* d : {"countdown", "alarm", "preferences"}) {
            QTest::addRow("%s: Enter on OK", d) << d << "E" << ok << true << "";
            QTest::addRow("%s: keypad Enter on OK", d) << d << "K" << ok << true << "";
            QTest::addRow("%s: Enter on Annuler", d) << d << "TE" << cancel << false << "";
        }
        // Two tabs go from OK over Cancel to Help. Enter there opens context 10 and leaves the
        // dialog open, with the option unstored.
        QTest::addRow("countdown: Enter on Aide") << "countdown"
                                                  << "TTE" << kLeftOpen << false << "10";
        QTest::addRow("alarm: Enter on Aide") << "alarm"
                                              << "TTE" << kLeftOpen << false << "20";
        // The focus has left the buttons: OK is the default again.
        QTest::addRow("countdown: Enter in the check box") << "countdown"
                                                           << "TTTE" << ok << true << "";
        QTest::addRow("alarm: Enter in the edit") << "alarm"
                                                  << "TTTE" << ok << true << "";
        QTest::addRow("alarm: Enter in the check box") << "alarm"
                                                       << "TTTTE" << ok << true << "";
        // This dialog has no Help button, so two tabs already reach the check box, where the
        // countdown dialog needs three.
        QTest::addRow("preferences: Enter in the check box") << "preferences"
                                                             << "TTE" << ok << true << "";
        QTest::addRow("about: Enter on OK") << "about"
                                            << "E" << ok << false << "";
        QTest::addRow("countdown: Esc cancels") << "countdown"
                                                << "X" << cancel << false << "";
        QTest::addRow("about: Esc closes") << "about"
                                           << "X" << ok << false << "";
        QTest::addRow("countdown: F1 is Aide") << "countdown"
                                               << "F" << kLeftOpen << false << "10";
        QTest::addRow("countdown: F1 in the check box") << "countdown"
                                                        << "TTTF" << kLeftOpen << false << "10";
        QTest::addRow("alarm: F1 in the edit") << "alarm"
                                               << "TTTF" << kLeftOpen << false << "20";
        // F1 opens a page here although there is no Help button to press.
        QTest::addRow("preferences: F1, the sound preferences' page")
            << "preferences"
            << "F" << kLeftOpen << false << "40";
        QTest::addRow("about: F1 does nothing") << "about"
                                                << "F" << kLeftOpen << false << "";
    }
    void enter()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, keys);
        QFETCH(int, result);
        QFETCH(bool, stored);
        QFETCH(QString, help);
        bool stillOpen = false;
        QCOMPARE(Run(dialog, keys, stillOpen), result);
        QCOMPARE(stillOpen, result == kLeftOpen);
        QCOMPARE(Option(dialog), stored);
        QVERIFY(env->boxes.empty());
        if (help.isEmpty()) {
            QVERIFY(env->launches.empty());
        } else {
            // The count is checked first, since the next line reads the first launch.
            QCOMPARE(int(env->launches.size()), 1);
            QCOMPARE(env->launches[0].args,
                     (QStringList{platform::ResolveHelpFile(platform::Application().HelpFile()),
                                  help}));
        }
    }
};

QTEST_MAIN(TstDialogKeys)
#include "tst_dialog_keys.moc"
