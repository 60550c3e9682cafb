// The menu: its items, the help they open (F1 on the window, F1 in an open menu), and the
// dialogs shown through the program's globals.
#include "mainwintest.h"

#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "mainwin/forms.h"

#include <QTimer>

using namespace mainwin_tests;

// Checks the menu bar's structure, the help launches behind F1, and the dialogs opened from menu
// items. Each test starts with a fresh Env and an active window held in w, and help requests are
// read back from env->launches instead of from a running viewer. Tests that need the dialogs drop
// that window first and call CreateForms, then work through the global form pointers. Modal
// dialogs block the code that opens them, so whatever must happen inside one is queued on a timer
// before the menu item is triggered.
class TestMenu : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TSDIAppForm* w = nullptr;

    // The file name is in capitals here, unlike in f1OpensTheContents. Resolved paths are compared
    // as strings, so each spelling belongs to its own test.
    QString HelpFile() const { return platform::ResolveHelpFile(QStringLiteral("TOCALIHP.HLP")); }

    // Closes whatever modal dialog comes up next; returns what it was, through `shown`.
    void CloseNextModal(QWidget** shown)
    {
        // Call this before triggering the item: the zero timer fires inside the dialog's own event
        // loop, and rejecting the dialog there lets trigger() return. The variable behind `shown`
        // must still exist at that moment.
        QTimer::singleShot(0, [shown] {
            QWidget* modal = QApplication::activeModalWidget();
            *shown = modal;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
        w->activateWindow();
        // Key presses reach a shortcut such as Aide1's F1 only when its window is active.
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanup()
    {
        // Runs after every test, including those that made no forms or have already destroyed
        // them, so DestroyForms must accept null globals.
        DestroyForms();
        env.reset();
        w = nullptr;
    }

    void items()
    {
        const QList<QAction*> bar = w->menuBar()->actions();
        QCOMPARE(bar, (QList<QAction*>{w->FileMenu, w->Edition1, w->Options1, w->Help1}));
        QVERIFY(!w->FileMenu->menu());  // an action of the bar itself
        struct Item {
            QAction* action;
            const char* caption;
            // 0 means no topic of its own: f1InAMenu expects the help file alone for such items.
            // The menus Edition1 and Options1 carry a number too, used when no entry is
            // highlighted.
            int context;
        };
        const Item expected[] = {
            {w->FileMenu, "&Quitter", 0},
            {w->Edition1, "&Edition", 50},
            {w->Copier1, "&Copier (texte)", 50},
            {w->CopierNombre1, "Copier (jours)", 50},
            {w->Options1, "&Options", 10},
            {w->Minuterie1, "&Minuterie", 10},
            {w->Reveil, "&Reveil", 20},
            {w->Prfrences1, "&Préférences", 40},
            {w->Help1, "&Aide", 0},
            {w->Aide1, "Ai&de", 0},
            {w->About1, "&A propos...", 0},
        };
        for (const Item& item : expected) {
            // The captions are UTF-8 literals, and "&Préférences" would not compare equal if read
            // as Latin-1.
            QCOMPARE(item.action->text(), QString::fromUtf8(item.caption));
            QCOMPARE(TSDIAppForm::ContexteAide(item.action), item.context);
        }
        QCOMPARE(w->Edition1->menu()->actions(), (QList<QAction*>{w->Copier1, w->CopierNombre1}));
        QCOMPARE(w->Options1->menu()->actions(),
                 (QList<QAction*>{w->Minuterie1, w->Reveil, w->Prfrences1}));
        QCOMPARE(w->Help1->menu()->actions(), (QList<QAction*>{w->Aide1, w->About1}));
        QCOMPARE(w->Aide1->shortcut(), QKeySequence(Qt::Key_F1));
    }

    // F1 on the window: the contents of "TocaliHp.hlp", through WINHELP.
    void f1OpensTheContents()
    {
        QTest::keyClick(w, Qt::Key_F1);
        QCOMPARE(int(env->launches.size()), 1);
        QVERIFY(env->launches[0].program.endsWith(QStringLiteral("/WINHELP")));
        // A single argument, with no context number, opens the contents.
        QCOMPARE(env->launches[0].args,
                 QStringList{platform::ResolveHelpFile(QStringLiteral("TocaliHp.hlp"))});
        // Triggering the action directly must launch help just as the key does. The list is not
        // cleared, so the count goes from 1 to 2.
        w->Aide1->trigger();
        QCOMPARE(int(env->launches.size()), 2);
    }

    // F1 in an open menu: the highlighted item's topic, or its menu's, or the contents.
    void f1InAMenu_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("downs");  // Down presses: 0 leaves nothing highlighted
        QTest::addColumn<QString>("context");
        QTest::addRow("Copier (texte)") << "Edition" << 1 << "50";
        QTest::addRow("Copier (jours)") << "Edition" << 2 << "50";
        QTest::addRow("Minuterie") << "Options" << 1 << "10";
        QTest::addRow("Reveil") << "Options" << 2 << "20";
        QTest::addRow("Préférences has its own page") << "Options" << 3 << "40";
        // With no Down press there is no current entry, so the context falls back to that of
        // Options1, 10.
        QTest::addRow("Options, nothing highlighted") << "Options" << 0 << "10";
        QTest::addRow("Aide: the contents") << "Aide" << 1 << "";
        QTest::addRow("A propos: the contents") << "Aide" << 2 << "";
    }
    void f1InAMenu()
    {
        QFETCH(QString, menu);
        QFETCH(int, downs);
        QFETCH(QString, context);
        QAction* entry = menu == QLatin1String("Edition")   ? w->Edition1
                         : menu == QLatin1String("Options") ? w->Options1
                                                            : w->Help1;
        QMenu* popup = OpenMenu(w, entry);
        QVERIFY(popup);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        // The key goes to the popup, not to w. For "Options" with two Down presses, Reveil is
        // highlighted and the arguments are the help file and "20".
        QTest::keyClick(popup, Qt::Key_F1);
        QCOMPARE(int(env->launches.size()), 1);  // not Aide1's shortcut as well
        QStringList args{HelpFile()};
        if (!context.isEmpty())
            args << context;
        QCOMPARE(env->launches[0].args, args);
        QTRY_VERIFY(!popup->isVisible());
        QVERIFY(env->boxes.empty());
    }

    // The dialogs through the globals, each given the main window's chrono.
    void dialogsThroughTheGlobals()
    {
        // The window opened by init goes first, so that SDIAppForm is the main window under test;
        // w is not used after this.
        env->window.reset();
        CreateForms(env->SettingsDir());
        QVERIFY(SDIAppForm && AboutBox && MinuterieDlg && ReveilDlg && preferencesDlg);
        for (QWidget* d :
             {static_cast<QWidget*>(AboutBox), static_cast<QWidget*>(MinuterieDlg),
              static_cast<QWidget*>(ReveilDlg), static_cast<QWidget*>(preferencesDlg)}) {
            // Being children of the main window, the dialogs are deleted with it, which
            // globalsFollowTheirWindows relies on.
            QCOMPARE(d->parentWidget(), static_cast<QWidget*>(SDIAppForm));
            QVERIFY(!d->isVisible());
        }
        SDIAppForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
        const std::pair<QAction*, QWidget*> items[] = {
            {SDIAppForm->Minuterie1, MinuterieDlg},
            {SDIAppForm->Reveil, ReveilDlg},
            {SDIAppForm->Prfrences1, preferencesDlg},
            {SDIAppForm->About1, AboutBox},
        };
        for (const auto& [action, dialog] : items) {
            QWidget* shown = nullptr;
            CloseNextModal(&shown);
            action->trigger();
            QCOMPARE(shown, dialog);
            QVERIFY(!dialog->isVisible());
        }
        // The countdown dialog writes the main window's chrono.
        QTimer::singleShot(0, [] {
            MinuterieDlg->RepMinutCB->setChecked(true);
            MinuterieDlg->OKBtn->click();
        });
        SDIAppForm->Minuterie1->trigger();
        QVERIFY(SDIAppForm->chrono->RepetMinut);
        DestroyForms();
        QVERIFY(!SDIAppForm && !AboutBox && !MinuterieDlg && !ReveilDlg && !preferencesDlg);
    }

    // As the program makes them: each dialog builds its controls when it is first shown, and
    // is shown with them.
    void dialogsBuiltAtTheirFirstShowing()
    {
        env->window.reset();
        CreateForms(env->SettingsDir(), platform::Construction::WhenNeeded);
        const QList<dialogs::TBuiltOnceForm*> forms{AboutBox, MinuterieDlg, ReveilDlg,
                                                    preferencesDlg};
        for (dialogs::TBuiltOnceForm* d : forms)
            QVERIFY(!d->Built());
        SDIAppForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
        QWidget* shown = nullptr;
        bool checkBoxShown = false;
        // Must be queued before CloseNextModal: once the dialog is rejected, the check box would
        // no longer be visible. RepMinutCB is read only when the timer fires, after the first
        // showing has built the controls.
        QTimer::singleShot(0, [&] { checkBoxShown = MinuterieDlg->RepMinutCB->isVisible(); });
        CloseNextModal(&shown);
        SDIAppForm->Minuterie1->trigger();
        QCOMPARE(shown, static_cast<QWidget*>(MinuterieDlg));
        QVERIFY(checkBoxShown);
        QVERIFY(MinuterieDlg->Built());
        // Showing one dialog must not build the others.
        QVERIFY(!AboutBox->Built() && !ReveilDlg->Built() && !preferencesDlg->Built());
        DestroyForms();
    }

    // Without the dialogs, the items do nothing.
    void noDialogs()
    {
        // init opens only the main window and CreateForms has not run, so the dialog globals are
        // null. No closing timer is queued here: a dialog that did open would block trigger().
        QVERIFY(!MinuterieDlg);
        for (QAction* a : {w->Minuterie1, w->Reveil, w->Prfrences1, w->About1})
            a->trigger();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(env->boxes.empty());
    }

    // A main window deleted on its own takes its dialogs and their globals with it.
    void globalsFollowTheirWindows()
    {
        env->window.reset();
        CreateForms(env->SettingsDir());
        // Only the main window is deleted by hand; its child dialogs go with it, and all five
        // globals must read null afterwards, or the DestroyForms in cleanup would meet stale
        // pointers.
        delete SDIAppForm;
        QVERIFY(!SDIAppForm && !AboutBox && !MinuterieDlg && !ReveilDlg && !preferencesDlg);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMenu)
#include "tst_mainwin_menu.moc"
