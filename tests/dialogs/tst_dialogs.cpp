// The countdown and preferences dialogs, the about box, and what all four dialogs share:
// their windows, layouts, tab orders, default and cancel keys, activation and help.
#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmaps.h"
#include "tests/dialogs/dlgtest.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <stdexcept>

using dialog_tests::Activate;
using dialog_tests::ClickMark;
using dialog_tests::DialogSet;
using dialog_tests::DialogTestEnv;
using dialog_tests::kLeftOpen;
using dialog_tests::RunModal;
using dialog_tests::TabChain;
using platform::mrCancel;
using platform::mrNone;
using platform::mrOk;

namespace {

// Counts the activation steps; can be told to fail in one.
template <typename Base>
class Counting : public Base {
public:
    using Base::Base;
    // Stands in for the dialog's own activation step at each showing, so a test can count the
    // calls or make one fail without touching the dialog's code.
    void FormActivate() override
    {
        // Counted before the possible throw, so a failing step counts as well.
        ++activations;
        // The flag is cleared before the throw, so one request fails one activation and the next
        // showing works normally. The dialog's own step is skipped, which leaves its controls as
        // they were.
        if (failNext) {
            failNext = false;
            throw std::runtime_error("activation failed");
        }
        Base::FormActivate();
    }
    int activations = 0;
    bool failNext = false;
};

// The widget standing for a control class of the dialogs' tables.
bool IsOfClass(const QWidget* w, const QString& vclClass)
{
    // Compares the exact class name, namespace included, so a widget of a derived class doesn't
    // pass for its base.
    const QString name = QString::fromLatin1(w->metaObject()->className());
    // Both kinds are plain frames here, so this check alone can't tell a bevel from a panel.
    if (vclClass == u"TBevel" || vclClass == u"TPanel")
        return name == u"QFrame";
    if (vclClass == u"TCheckBox")
        return name == u"QCheckBox";
    if (vclClass == u"TRadioButton")
        return name == u"QRadioButton";
    if (vclClass == u"TGroupBox")
        return name == u"QGroupBox";
    if (vclClass == u"TBitBtn")
        return name == u"platform::TBitBtn";
    if (vclClass == u"TMaskEdit")
        return name == u"platform::TMaskEdit";
    // An unknown class name fails the row instead of letting it pass unchecked.
    return false;
}

}  // namespace

// All tests share one set of dialogs and one component, built once in initTestCase. Options and
// control states therefore carry over from test to test, and a test has to set those it depends
// on. Tests that need a counter, a failing step or a vanished component make dialogs of their own.
class TstDialogs : public QObject, private dialog_tests::DialogParts {
    Q_OBJECT

    std::unique_ptr<DialogSet> set;

    QDialog* DialogNamed(const QString& name) { return set->Named(name); }
    int ShowModalOf(QDialog* d, const std::function<void()>& action)
    {
        return set->ShowModalOf(d, action);
    }

private slots:
    void initTestCase()
    {
        set = std::make_unique<DialogSet>();
        Bind(*set);
    }
    void cleanupTestCase() { set.reset(); }
    // Clears the recorded boxes and launches only; the component's options and the dialogs'
    // controls keep what the last test left in them.
    void init() { env->Clear(); }

    // The sizes are those of the client area, without title bar and borders.
    void window_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("client");
        QTest::addRow("countdown") << "MinuterieDlg"
                                   << "Minuterie" << QSize(317, 154);
        QTest::addRow("alarm") << "ReveilDlg"
                               << "Reveil" << QSize(319, 214);
        QTest::addRow("preferences") << "preferencesDlg"
                                     << "Préférences" << QSize(317, 216);
        QTest::addRow("about") << "AboutBox"
                               << "A propos" << QSize(457, 223);
    }
    void window()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, caption);
        QFETCH(QSize, client);
        QDialog* d = DialogNamed(dialog);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), caption);
        // Equal minimum and maximum sizes are what make the window fixed. This is checked before
        // the showing, so it holds from the start.
        QCOMPARE(d->minimumSize(), client);
        QCOMPARE(d->maximumSize(), client);
        const Qt::WindowFlags flags = d->windowFlags();
        // The mask separates the window's type from the hint bits tested below.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!d->isSizeGripEnabled());

        // Shown centred on the screen, the OK button focused, and the default button.
        QRect shownAt;
        // These start at values that fail the checks, and are filled inside the loop because focus
        // and position only mean something while the dialog is open.
        QWidget* focused = nullptr;
        bool focusedIsDefault = false;
        const int result = ShowModalOf(d, [&] {
            // The frame, title bar included, is what gets centred, so the client area's own centre
            // would not do.
            shownAt = d->frameGeometry();
            focused = d->focusWidget();
            // The cast gives null for a missing focus widget as well as for one that isn't a push
            // button, and both then count as not default.
            auto* ok = qobject_cast<QPushButton*>(focused);
            focusedIsDefault = ok && ok->isDefault();
        });
        // kLeftOpen shows that nothing in the dialog ended it before the action did.
        QCOMPARE(result, kLeftOpen);
        QCOMPARE(d->geometry().size(), client);
        // The available area leaves out a taskbar or similar, so the centre may differ from that
        // of the whole screen.
        QCOMPARE(shownAt.center(), d->screen()->availableGeometry().center());
        QVERIFY(focused);
        // The about box names its button differently from the three option dialogs.
        QCOMPARE(focused->objectName(), d == about ? "OKButton" : "OKBtn");
        QVERIFY(focusedIsDefault);
    }

    // The dialogs' tables, control by control: class, parent, position and size, caption.
    void controls_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("vclClass");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // One row is one control. The row's name joins dialog and control, as in
        // "MinuterieDlg.OKBtn", which keeps names apart where several dialogs have the same
        // control.
        auto row = [](const char* dlg, const char* control, const char* vclClass,
                      const char* parent, QRect g, const QString& text) {
            QTest::addRow("%s.%s", dlg, control)
                << dlg << control << vclClass << parent << g << text;
        };
        const char* m = "MinuterieDlg";
        // Rectangles are x, y, width, height in the parent's coordinates. The text is left empty
        // where the control has no caption to compare.
        row(m, "Bevel1", "TBevel", m, {8, 8, 300, 101}, {});
        row(m, "RepMinutCB", "TCheckBox", m, {24, 16, 233, 29},
            QStringLiteral("Minuterie à répétition"));
        row(m, "OKBtn", "TBitBtn", m, {60, 120, 77, 27}, "OK");
        row(m, "CancelBtn", "TBitBtn", m, {144, 120, 77, 27}, "Annuler");
        // The ampersand belongs to the expected text: it marks the shortcut letter and text()
        // returns it unchanged.
        row(m, "HelpBtn", "TBitBtn", m, {228, 120, 77, 27}, "&Aide");

        const char* r = "ReveilDlg";
        row(r, "Bevel1", "TBevel", r, {8, 8, 300, 161}, {});
        row(r, "MaskEdit2", "TMaskEdit", r, {16, 24, 277, 63}, {});
        row(r, "ReveilCB", "TCheckBox", r, {60, 108, 81, 37}, "  Actif");
        row(r, "OKBtn", "TBitBtn", r, {64, 180, 77, 27}, "OK");
        row(r, "CancelBtn", "TBitBtn", r, {148, 180, 77, 27}, "Annuler");
        row(r, "HelpBtn", "TBitBtn", r, {232, 180, 77, 27}, "&Aide");

        const char* p = "preferencesDlg";
        row(p, "Bevel1", "TBevel", p, {12, 8, 300, 133}, {});
        // The two radio buttons below are placed relative to this group: SonHpRB at 24,16 inside a
        // group at 20,28 stands at 44,44 in the dialog.
        row(p, "GroupBox1", "TGroupBox", p, {20, 28, 273, 61}, "Diriger la sonnerie vers");
        row(p, "SonHpRB", "TRadioButton", "GroupBox1", {24, 16, 169, 17},
            "le haut-parleur interne");
        row(p, "SonSbRB", "TRadioButton", "GroupBox1", {24, 36, 125, 17}, "la carte sonore");
        row(p, "SonContinuCb", "TCheckBox", p, {24, 100, 269, 21}, "Sonnerie en continu");
        row(p, "OKBtn", "TBitBtn", p, {64, 160, 77, 27}, "OK");
        row(p, "CancelBtn", "TBitBtn", p, {148, 160, 77, 27}, "Annuler");

        row("AboutBox", "Panel1", "TPanel", "AboutBox", {12, 8, 433, 209}, {});
        // The button's parent is the form although its rectangle lies within the panel's, so it
        // has to stay above the panel to be seen and clicked.
        row("AboutBox", "OKButton", "TBitBtn", "AboutBox", {364, 150, 65, 33}, "OK");
    }
    void controls()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, control);
        QFETCH(QString, vclClass);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QDialog* d = DialogNamed(dialog);
        // The search is recursive, so it also finds the radio buttons inside the group. The parent
        // is therefore compared separately below.
        auto* w = d->findChild<QWidget*>(control);
        QVERIFY2(w, qPrintable(control));
        QVERIFY2(IsOfClass(w, vclClass), w->metaObject()->className());
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        // Push buttons, check boxes and radio buttons share this base class. For frames and the
        // masked edit no text is compared, which is why their rows leave it empty.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(button->text(), text);
        if (auto* box = qobject_cast<QGroupBox*>(w))
            QCOMPARE(box->title(), text);
    }

    // Every named control is whole inside its parent: none is cut by the fixed client area.
    void controlsInsideTheirParent_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char* name : {"MinuterieDlg", "ReveilDlg", "preferencesDlg", "AboutBox"})
            QTest::addRow("%s", name) << name;
    }
    void controlsInsideTheirParent()
    {
        QFETCH(QString, dialog);
        QDialog* d = DialogNamed(dialog);
        // Names are collected rather than failing at the first, so one run reports all the
        // controls that stick out.
        QStringList outside;
        int named = 0;
        for (QWidget* w : d->findChildren<QWidget*>()) {
            // Skips unnamed helpers, Qt's own internal widgets, and separate windows such as
            // popups, whose geometry is in screen coordinates and can't be compared with the
            // parent's.
            if (w->objectName().isEmpty() || w->objectName().startsWith(u"qt_") || w->isWindow())
                continue;
            ++named;
            // A child's geometry is in its parent's coordinates, where the parent's own rectangle
            // starts at 0,0. Touching the edge still counts as inside.
            if (!w->parentWidget()->rect().contains(w->geometry()))
                outside << w->objectName();
        }
        // Guards against passing with nothing examined. The about box has at least its panel and
        // its button.
        QVERIFY(named >= 2);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u", ")));
    }

    // The buttons stand in a row under the frame, 77 x 27 each, 7 pixels apart, in the order
    // OK, Cancel, Help.
    void buttonRow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("buttons");
        const QStringList three{"OKBtn", "CancelBtn", "HelpBtn"};
        QTest::addRow("countdown") << "MinuterieDlg" << three;
        QTest::addRow("alarm") << "ReveilDlg" << three;
        // Two buttons only: this dialog has no Help button.
        QTest::addRow("preferences") << "preferencesDlg" << QStringList{"OKBtn", "CancelBtn"};
    }
    void buttonRow()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, buttons);
        QDialog* d = DialogNamed(dialog);
        const QRect bevel = d->findChild<QWidget*>(QStringLiteral("Bevel1"))->geometry();
        // A null rectangle marks the first button, which has no neighbour to be measured against.
        QRect previous;
        for (const QString& name : buttons) {
            const QRect g = d->findChild<QWidget*>(name)->geometry();
            QCOMPARE(g.size(), QSize(77, 27));
            // bottom() is the last row inside the frame: 8 + 101 - 1 = 108 for the countdown
            // dialog, whose buttons start at 120.
            QVERIFY2(g.top() > bevel.bottom(), qPrintable(name));
            if (!previous.isNull()) {
                QCOMPARE(g.top(), previous.top());
                // Button width plus gap: in the countdown dialog 60 + 84 = 144 for Cancel, and 144
                // + 84 = 228 for Help.
                QCOMPARE(g.left(), previous.left() + 77 + 7);
            }
            previous = g;
        }
    }

    void optionDialogFont_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addRow("countdown") << "MinuterieDlg";
        QTest::addRow("alarm") << "ReveilDlg";
        QTest::addRow("preferences") << "preferencesDlg";
    }
    void optionDialogFont()
    {
        QFETCH(QString, dialog);
        QDialog* d = DialogNamed(dialog);
        // family() returns the name asked for, so this passes even where the system draws with a
        // substitute font.
        QCOMPARE(d->font().family(), "MS Sans Serif");
        // A font set by point size would report -1 here, so this also shows that the size is given
        // in pixels.
        QCOMPARE(d->font().pixelSize(), 11);
        QVERIFY(d->font().bold());
        QCOMPARE(d->palette().color(QPalette::WindowText), QColor(Qt::black));
        // The buttons and the check boxes take the form's font.
        auto* ok = d->findChild<QWidget*>(QStringLiteral("OKBtn"));
        // Read from the button itself, to show that the form's font reached a child.
        QCOMPARE(ok->font().pixelSize(), 11);
        QVERIFY(ok->font().bold());
    }

    void tabOrder_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("order");
        QTest::addRow("countdown")
            << "MinuterieDlg" << QStringList{"OKBtn", "CancelBtn", "HelpBtn", "RepMinutCB"};
        QTest::addRow("alarm") << "ReveilDlg"
                               << QStringList{"OKBtn", "CancelBtn", "HelpBtn", "MaskEdit2",
                                              "ReveilCB"};
        // Both radio buttons appear because the focus chain is read directly, without key presses.
        // Pressing Tab would stop at one of them only, as tabKeys expects.
        QTest::addRow("preferences")
            << "preferencesDlg"
            << QStringList{"OKBtn", "CancelBtn", "SonContinuCb", "SonHpRB", "SonSbRB"};
        QTest::addRow("about") << "AboutBox" << QStringList{"OKButton"};
    }
    void tabOrder()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, order);
        QDialog* d = DialogNamed(dialog);
        // The chain is a ring, so the first expected name also fixes where the walk starts and
        // ends.
        auto* first = d->findChild<QWidget*>(order.front());
        QCOMPARE(TabChain(first), order);
    }

    // Tab pressed in the shown dialog moves the focus along the order and wraps round.
    void tabKeys_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("visits");
        // The focus starts on OK, so the first visit is the control after it, and the last name,
        // OK again, proves the wrap.
        QTest::addRow("countdown")
            << "MinuterieDlg" << QStringList{"CancelBtn", "HelpBtn", "RepMinutCB", "OKBtn"};
        QTest::addRow("alarm") << "ReveilDlg"
                               << QStringList{"CancelBtn", "HelpBtn", "MaskEdit2", "ReveilCB",
                                              "OKBtn"};
        // Tab enters the group at its checked button, as radio buttons are used.
        QTest::addRow("preferences")
            << "preferencesDlg" << QStringList{"CancelBtn", "SonContinuCb", "SonHpRB", "OKBtn"};
    }
    void tabKeys()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, visits);
        // Activation copies these to the radio buttons. With the speaker chosen, SonHpRB is the
        // checked one, and so the place where Tab enters the group.
        chrono->SonHP = true;
        chrono->SonSB = false;
        chrono->SBDispo = true;
        QDialog* d = DialogNamed(dialog);
        bool active = false;
        QStringList seen;
        ShowModalOf(d, [&] {
            active = Activate(d);
            // The keys go to the application's focus widget, which needs an active window, so
            // nothing is typed if activation failed.
            if (active)
                seen = dialog_tests::TabVisits(visits.size());
        });
        QVERIFY(active);
        QCOMPARE(seen, visits);
        // The component is shared, so the two options turned on above are turned off again.
        chrono->SonHP = false;
        chrono->SBDispo = false;
    }

    // ---- the countdown dialog

    void countdownActivationCopies_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addRow("repeating") << true;
        QTest::addRow("once") << false;
    }
    void countdownActivationCopies()
    {
        QFETCH(bool, repeat);
        chrono->RepetMinut = repeat;
        // The box starts in the opposite state, so it can only match if the activation step really
        // copied the option.
        minut->RepMinutCB->setChecked(!repeat);
        bool shown = !repeat;
        QCOMPARE(RunModal(minut, [&] { shown = minut->RepMinutCB->isChecked(); }), kLeftOpen);
        QCOMPARE(shown, repeat);
    }

    // The user ticks the box, then ends the dialog one way or another.
    void countdownEnding_data()
    {
        QTest::addColumn<QString>("how");
        // kLeftOpen is not among the expected results, so an ending that fails to close the dialog
        // fails its row.
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("boxAfter");
        QTest::addRow("OK button") << "ok" << int(mrOk) << true << true;
        QTest::addRow("Enter") << "enter" << int(mrOk) << true << true;
        // Enter presses the button that receives it, even though OK is the dialog's default.
        QTest::addRow("Enter on the Cancel button")
            << "enterOnCancel" << int(mrCancel) << false << false;
        QTest::addRow("Enter in the check box") << "enterOnBox" << int(mrOk) << true << true;
        // Cancel copies the component's option back to the box, so the user's tick is gone
        // afterwards.
        QTest::addRow("Cancel button") << "cancel" << int(mrCancel) << false << false;
        QTest::addRow("Esc") << "esc" << int(mrCancel) << false << false;
        QTest::addRow("Esc on the Help button") << "escOnHelp" << int(mrCancel) << false << false;
        // Neither handler: the option keeps its value, the box keeps the user's tick.
        QTest::addRow("title bar") << "close" << int(mrNone) << false << true;
    }
    void countdownEnding()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(bool, stored);
        QFETCH(bool, boxAfter);
        // The option starts off and activation clears the box, so the single click below always
        // turns the tick on.
        chrono->RepetMinut = false;
        // Starts true so that the later check fails if the action never ran.
        bool storedWhileOpen = true;
        const int got = RunModal(minut, [&] {
            // A real mouse click at the mark, so the change takes the same way as a user's. The
            // keys below are sent straight to the named widget, whether or not it has the focus.
            ClickMark(minut->RepMinutCB);
            storedWhileOpen = chrono->RepetMinut;  // only OK stores
            if (how == "ok")
                QTest::mouseClick(minut->OKBtn, Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(minut->focusWidget(), Qt::Key_Return);
            else if (how == "enterOnCancel")
                QTest::keyClick(minut->CancelBtn, Qt::Key_Enter);
            else if (how == "enterOnBox")
                QTest::keyClick(minut->RepMinutCB, Qt::Key_Return);
            else if (how == "cancel")
                QTest::mouseClick(minut->CancelBtn, Qt::LeftButton);
            else if (how == "esc")
                QTest::keyClick(minut->focusWidget(), Qt::Key_Escape);
            else if (how == "escOnHelp")
                QTest::keyClick(minut->HelpBtn, Qt::Key_Escape);
            else if (how == "close")
                minut->close();
        });
        QCOMPARE(got, result);
        QVERIFY(!storedWhileOpen);
        QVERIFY(!minut->isVisible());
        // The option and the box are checked apart because they differ after the title bar: the
        // option is still false, the box still ticked.
        QCOMPARE(chrono->RepetMinut, stored);
        QCOMPARE(minut->RepMinutCB->isChecked(), boxAfter);
        QVERIFY(env->launches.empty());
    }

    // Closed by its title bar, the box is re-synchronised at the next showing.
    void countdownResyncAfterClose()
    {
        // The option is on while the box is unticked before closing. As neither OK nor Cancel
        // runs, the two now disagree, which is the state the second showing has to repair.
        chrono->RepetMinut = true;
        QCOMPARE(RunModal(minut,
                          [&] {
                              minut->RepMinutCB->setChecked(false);
                              minut->close();
                          }),
                 int(mrNone));
        QVERIFY(!minut->RepMinutCB->isChecked());
        QVERIFY(chrono->RepetMinut);
        // True afterwards only if the second activation copied the option over the stale box.
        bool shown = false;
        RunModal(minut, [&] { shown = minut->RepMinutCB->isChecked(); });
        QVERIFY(shown);
    }

    // ---- help

    void helpButton_data()
    {
        // The preferences dialog is left out, as it has no Help button; its F1 key is tested with
        // the keys.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("context");
        QTest::addRow("countdown") << "MinuterieDlg"
                                   << "10";
        QTest::addRow("alarm") << "ReveilDlg"
                               << "20";
    }
    void helpButton()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, context);
        // Set here because the launched viewer gets this file's path as its first argument.
        platform::Application().SetHelpFile(QStringLiteral("TOCALIHP.HLP"));
        QDialog* d = DialogNamed(dialog);
        auto* help = d->findChild<QPushButton*>(QStringLiteral("HelpBtn"));
        bool stillOpen = false;
        const int got = ShowModalOf(d, [&] {
            QTest::mouseClick(help, Qt::LeftButton);
            // Read inside the loop, since RunModal closes a dialog that is still open once the
            // action returns.
            stillOpen = d->isVisible();  // the help button has no modal result
        });
        QCOMPARE(got, kLeftOpen);
        QVERIFY(stillOpen);
        // The name reads back in another letter case than it was set: TOCALIHP.HLP comes back as
        // TocaliHp.hlp.
        QCOMPARE(platform::Application().HelpFile(), "TocaliHp.hlp");
        // Exactly one launch for one click, and the count protects the index used below.
        QCOMPARE(int(env->launches.size()), 1);
        QCOMPARE(env->launches[0].program, env->platformDir.filePath(QStringLiteral("WINHELP")));
        // The viewer gets two arguments: the resolved help file and the context number as text.
        QCOMPARE(env->launches[0].args, (QStringList{platform::ResolveHelpFile("TocaliHp.hlp"), context}));
        QVERIFY(env->boxes.empty());
    }

    // ---- the preferences dialog

    void preferencesActivation_data()
    {
        QTest::addColumn<bool>("sonHP");
        QTest::addColumn<bool>("sonSB");
        QTest::addColumn<bool>("sbDispo");
        QTest::addColumn<bool>("continu");
        // The first four columns are what the component holds; these last two are what the radio
        // buttons must show after activation.
        QTest::addColumn<bool>("hpChecked");
        QTest::addColumn<bool>("sbChecked");
        QTest::addRow("speaker") << true << false << true << false << true << false;
        // With both options set the buttons can't both be checked, so in the row after this one
        // the card wins and the speaker's button is cleared.
        QTest::addRow("sound card, continuous") << false << true << true << true << false << true;
        QTest::addRow("both: the card, checked last")
            << true << true << true << false << false << true;
        // Both buttons must end up unchecked. Radio buttons that exclude each other don't allow
        // that by themselves, so activation has to clear the group in another way.
        QTest::addRow("neither") << false << false << true << true << false << false;
        // The choice is kept even though the card's button is disabled: the checked state and the
        // enabled state are independent.
        QTest::addRow("card set, none found") << false << true << false << false << false << true;
        QTest::addRow("speaker, no card") << true << false << false << true << true << false;
    }
    void preferencesActivation()
    {
        QFETCH(bool, sonHP);
        QFETCH(bool, sonSB);
        QFETCH(bool, sbDispo);
        QFETCH(bool, continu);
        QFETCH(bool, hpChecked);
        QFETCH(bool, sbChecked);
        chrono->SonHP = sonHP;
        chrono->SonSB = sonSB;
        chrono->SBDispo = sbDispo;
        chrono->SonContinu = continu;
        // Start from the other state, so that the activation has to move every control.
        if (!hpChecked)
            prefs->SonHpRB->setChecked(true);
        else
            prefs->SonSbRB->setChecked(true);
        // The same idea for the check box and for the card button's enabled state: both begin as
        // the opposite of what activation should give.
        prefs->SonContinuCb->setChecked(!continu);
        prefs->SonSbRB->setEnabled(!sbDispo);

        // Preset to the wrong answers, so a value that was never read can't match by chance.
        bool hp = !hpChecked, sb = !sbChecked, enabled = !sbDispo, cont = !continu;
        const int got = RunModal(prefs, [&] {
            hp = prefs->SonHpRB->isChecked();
            sb = prefs->SonSbRB->isChecked();
            enabled = prefs->SonSbRB->isEnabled();
            cont = prefs->SonContinuCb->isChecked();
            // Ends the showing with OK without touching a control, so what gets stored is exactly
            // what activation put on screen.
            QTest::mouseClick(prefs->OKBtn, Qt::LeftButton);
        });
        QCOMPARE(got, int(mrOk));
        QCOMPARE(hp, hpChecked);
        QCOMPARE(sb, sbChecked);
        QCOMPARE(enabled, sbDispo);
        QCOMPARE(cont, continu);
        // OK stores what the buttons show.
        QCOMPARE(chrono->SonHP, hpChecked);
        // In the row with both options set, OK changes the component: SonHP went in true and comes
        // out false, because only the card's button was checked.
        QCOMPARE(chrono->SonSB, sbChecked);
        QCOMPARE(chrono->SonContinu, continu);
        QCOMPARE(chrono->SBDispo, sbDispo);  // never written
    }

    void preferencesOkStoresChoice()
    {
        chrono->SonHP = true;
        chrono->SonSB = false;
        chrono->SonContinu = false;
        // The card's button is enabled only if this is set; a disabled button would ignore the
        // click below.
        chrono->SBDispo = true;
        const int got = RunModal(prefs, [&] {
            ClickMark(prefs->SonSbRB);
            ClickMark(prefs->SonContinuCb);
            // Enter is sent to whichever control has the focus after the clicks, and is still
            // expected to act as OK.
            QTest::keyClick(prefs->focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(got, int(mrOk));
        // All three options have changed from their starting values, so none can pass by having
        // been left alone.
        QVERIFY(!chrono->SonHP);
        QVERIFY(chrono->SonSB);
        QVERIFY(chrono->SonContinu);
        // The radio buttons exclude each other.
        QVERIFY(!prefs->SonHpRB->isChecked());
    }

    void preferencesCancelRestores_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::addRow("Cancel button") << false;
        QTest::addRow("Esc") << true;
    }
    void preferencesCancelRestores()
    {
        QFETCH(bool, byEsc);
        // These are the values Cancel has to bring back; the clicks below change each control away
        // from them.
        chrono->SonHP = true;
        chrono->SonSB = false;
        chrono->SonContinu = false;
        chrono->SBDispo = true;
        const int got = RunModal(prefs, [&] {
            ClickMark(prefs->SonSbRB);
            ClickMark(prefs->SonContinuCb);
            chrono->SBDispo = false;  // Cancel leaves the button's enabled state alone
            if (byEsc)
                QTest::keyClick(prefs->focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(prefs->CancelBtn, Qt::LeftButton);
        });
        QCOMPARE(got, int(mrCancel));
        // The controls show the component's values again, though the user had picked the card and
        // ticked the box.
        QVERIFY(prefs->SonHpRB->isChecked());
        QVERIFY(!prefs->SonSbRB->isChecked());
        QVERIFY(!prefs->SonContinuCb->isChecked());
        // Still enabled although SBDispo went false during the showing. Had Cancel repeated the
        // whole activation step, the button would be disabled now.
        QVERIFY(prefs->SonSbRB->isEnabled());
        // The component was never written, so the changes didn't pass through it on their way to
        // being undone.
        QVERIFY(chrono->SonHP && !chrono->SonSB && !chrono->SonContinu);
    }

    void preferencesCancelBothFalse()
    {
        // With neither output set, Cancel has to leave both buttons unchecked after the user has
        // checked one, which an exclusive group normally refuses.
        chrono->SonHP = false;
        chrono->SonSB = false;
        chrono->SBDispo = true;
        const int got = RunModal(prefs, [&] {
            ClickMark(prefs->SonHpRB);
            QTest::mouseClick(prefs->CancelBtn, Qt::LeftButton);
        });
        QCOMPARE(got, int(mrCancel));
        QVERIFY(!prefs->SonHpRB->isChecked());
        QVERIFY(!prefs->SonSbRB->isChecked());
        // Both buttons must be exclusive again afterwards, or the user could later check the two
        // together.
        QVERIFY(prefs->SonHpRB->autoExclusive() && prefs->SonSbRB->autoExclusive());
    }

    void preferencesCloseRunsNeither()
    {
        // The component says speaker while the click picks the card, so the checks below can tell
        // which handler ran, if one did.
        chrono->SonHP = true;
        chrono->SonSB = false;
        chrono->SBDispo = true;
        const int got = RunModal(prefs, [&] {
            ClickMark(prefs->SonSbRB);
            prefs->close();
        });
        // Closing from the title bar gives no button's result, so a caller can tell it from both
        // OK and Cancel.
        QCOMPARE(got, int(mrNone));
        QVERIFY(prefs->SonSbRB->isChecked());      // no Cancel ran
        QVERIFY(chrono->SonHP && !chrono->SonSB);  // no OK ran
    }

    // ---- activation: once per showing, silently

    void activationOncePerShowing()
    {
        // A dialog of its own, since the shared one has no counter. It uses the same component and
        // parent.
        Counting<TMinuterieDlg> dlg(chrono, mainWindow);
        dlg.setObjectName(QStringLiteral("counted"));
        QDialog other(mainWindow);
        // Negative starting values can't be mistaken for a count, so an action that stopped early
        // shows up.
        int duringShow = -1, afterRefocus = -1;
        bool refocused = false;
        const int got = RunModal(&dlg, [&] {
            // Already 1 here: the activation step has run by the time the action starts inside the
            // loop.
            duringShow = dlg.activations;
            // Another window takes the focus and gives it back: no new showing.
            other.show();
            // The result is not kept. What the test insists on is that the dialog gets the focus
            // back, which the next line records.
            Activate(&other);
            refocused = Activate(&dlg);
            other.hide();
            // Hiding the other window may move the focus once more, so the dialog is activated
            // again before the count is read.
            Activate(&dlg);
            afterRefocus = dlg.activations;
            QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        });
        QCOMPARE(got, int(mrOk));
        QVERIFY(refocused);
        QCOMPARE(duringShow, 1);
        QCOMPARE(afterRefocus, 1);
        // Closing adds nothing to the count.
        QCOMPARE(dlg.activations, 1);
        RunModal(&dlg, [&] { QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton); });
        // The count runs over the dialog's whole life: a second showing of the same object takes
        // it from 1 to 2.
        QCOMPARE(dlg.activations, 2);
    }

    void activationErrorIsDropped()
    {
        Counting<TpreferencesDlg> dlg(chrono, mainWindow);
        // Armed before the showing, as activation comes ahead of the action.
        dlg.failNext = true;
        // The option and the box are made to disagree, so it can be seen later whether the failed
        // step copied anything.
        chrono->SonContinu = true;
        dlg.SonContinuCb->setChecked(false);
        QWidget* focused = nullptr;
        const int got = RunModal(&dlg, [&] {
            focused = dlg.focusWidget();
            QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        });
        // The dialog opens and takes clicks in spite of the exception, which must not escape from
        // ShowModal.
        QCOMPARE(got, int(mrOk));
        QCOMPARE(dlg.activations, 1);
        QVERIFY(env->boxes.empty());  // no error box
        // The focus is on OK even though the activation step failed.
        QCOMPARE(focused, dlg.OKBtn);
        // OK stored the unticked box. Had activation copied the option first, the box would be
        // ticked and the option still true.
        QVERIFY(!chrono->SonContinu);  // the step stopped before copying anything
    }

    // The component may go before the dialogs: they then leave it alone.
    void componentGone()
    {
        auto gone = std::make_unique<Tchrono1>();
        // Declared before the alarm dialog that is given a pointer to it, so it is destroyed after
        // that dialog.
        QLabel mark(QStringLiteral("Al"), mainWindow);
        TMinuterieDlg m(gone.get(), mainWindow);
        TReveilDlg r(gone.get(), &mark, mainWindow);
        TpreferencesDlg p(gone.get(), mainWindow);
        // The component goes before the first showing, so activation, OK and Cancel all run
        // without one. They must still end the dialogs with their usual results.
        gone.reset();
        QCOMPARE(RunModal(&m, [&] { QTest::mouseClick(m.OKBtn, Qt::LeftButton); }), int(mrOk));
        QCOMPARE(RunModal(&m, [&] { QTest::mouseClick(m.CancelBtn, Qt::LeftButton); }),
                 int(mrCancel));
        QCOMPARE(RunModal(&p, [&] { QTest::mouseClick(p.OKBtn, Qt::LeftButton); }), int(mrOk));
        QCOMPARE(RunModal(&p, [&] { QTest::mouseClick(p.CancelBtn, Qt::LeftButton); }),
                 int(mrCancel));
        // Taken before the alarm dialog is shown, because its activation normally sets the mark
        // from the component's option. Without a component the mark has to stay as it is.
        const bool markShown = !mark.isHidden();
        QCOMPARE(RunModal(&r, [&] { QTest::mouseClick(r.OKBtn, Qt::LeftButton); }), int(mrOk));
        QCOMPARE(RunModal(&r, [&] { QTest::mouseClick(r.CancelBtn, Qt::LeftButton); }),
                 int(mrCancel));
        QCOMPARE(!mark.isHidden(), markShown);
        QVERIFY(env->boxes.empty());
    }

    // ---- the about box

    void aboutContents()
    {
        QCOMPARE(about->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x80));
        // Without this a child widget would not paint its background, but the checks here want the
        // colour to be filled in by the widget itself.
        QVERIFY(about->autoFillBackground());
        QCOMPARE(about->font().family(), "System");
        QCOMPARE(about->font().pixelSize(), 13);
        QCOMPARE(about->Panel1->frameShape(), QFrame::Panel);
        QCOMPARE(about->Panel1->frameShadow(), QFrame::Sunken);
        QCOMPARE(about->Panel1->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x80));

        QCOMPARE(about->ProductName->text(), "Tocalis");
        QCOMPARE(about->ProductName->font().family(), "System");
        QCOMPARE(about->ProductName->font().pixelSize(), 16);
        QVERIFY(about->ProductName->font().bold());
        QCOMPARE(about->ProductName->palette().color(QPalette::WindowText), QColor(Qt::black));

        QCOMPARE(about->Version->text(), "Version 1.0");
        QCOMPARE(about->Version->font(), about->font());
        // Only the presence of a text is checked, not its wording.
        QVERIFY(!about->Copyright->text().isEmpty());
        QCOMPARE(about->Copyright->font(), about->font());

        QCOMPARE(about->Comments->text(), QStringLiteral("Chronomètre, montre, minuterie"));
        QCOMPARE(about->Comments->font().pixelSize(), 13);
        QVERIFY(about->Comments->font().bold());
        // aboutLabels measures the text with or without wrapping according to this setting.
        QVERIFY(about->Comments->wordWrap());
        QCOMPARE(about->Comments->palette().color(QPalette::WindowText), QColor(Qt::yellow));

        QCOMPARE(about->OKButton->text(), "OK");
        // The value that clicking the button gives the dialog as its result.
        QCOMPARE(about->OKButton->ModalResult(), int(mrOk));
    }

    void aboutLabels_data()
    {
        QTest::addColumn<QString>("label");
        // Relative to the panel, not to the form: Version at 320,56 in a panel at 12,8 stands at
        // 332,64 in the dialog.
        QTest::addColumn<QRect>("designed");
        QTest::addRow("ProductName") << "ProductName" << QRect(231, 56, 75, 25);
        QTest::addRow("Version") << "Version" << QRect(320, 56, 73, 16);
        QTest::addRow("Copyright") << "Copyright" << QRect(228, 96, 190, 16);
        QTest::addRow("Comments") << "Comments" << QRect(196, 20, 205, 16);
    }
    // In the panel at their places, at least their designed size, and their whole text shown.
    void aboutLabels()
    {
        QFETCH(QString, label);
        QFETCH(QRect, designed);
        auto* l = about->Panel1->findChild<QLabel*>(label);
        QVERIFY(l);
        QCOMPARE(l->parentWidget(), about->Panel1);
        // The position must match exactly, while the size may only grow, as the font in use can
        // need more room than the design gave.
        QCOMPARE(l->pos(), designed.topLeft());
        QVERIFY(l->width() >= designed.width() && l->height() >= designed.height());
        // The contents rectangle leaves out the panel's frame, so a label that had grown over the
        // sunken edge would fail.
        QVERIFY(about->Panel1->contentsRect().contains(l->geometry()));
        // Measures the space the text takes in the label's own font. With wrapping the text breaks
        // at the label's width and grows in height; without it a long text shows as excess width.
        const QRect needed = l->fontMetrics().boundingRect(
            l->contentsRect(), l->wordWrap() ? int(Qt::TextWordWrap) : 0, l->text());
        // The message gives needed and available sizes, since the outcome depends on the fonts of
        // the machine.
        QVERIFY2(needed.width() <= l->contentsRect().width() &&
                     needed.height() <= l->contentsRect().height(),
                 qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                                .arg(label)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(l->contentsRect().width())
                                .arg(l->contentsRect().height())));
    }

    void aboutPictureAndButton()
    {
        // The artwork can be missing, and the test accepts both cases, each with its own checks.
        const QPixmap artwork = platform::AboutArtwork();
        QCOMPARE(about->ProgramIcon->parentWidget(), about->Panel1);
        QCOMPARE(about->ProgramIcon->pos(), QPoint(8, 4));
        if (artwork.isNull()) {
            // Without a picture the label stays empty but keeps the picture's size, so the layout
            // is the same in both cases.
            QVERIFY(about->ProgramIcon->pixmap().isNull());
            QCOMPARE(about->ProgramIcon->size(), QSize(203, 195));
        } else {
            QCOMPARE(artwork.size(), QSize(203, 195));
            QCOMPARE(about->ProgramIcon->pixmap().size(), artwork.size());
            QCOMPARE(about->ProgramIcon->size(), artwork.size());
        }
        // The button lies on the form, above the panel.
        QCOMPARE(about->OKButton->parentWidget(), about);
        // Asks for the topmost child at the button's centre, 396,166, a point that also lies
        // inside the panel. Were the panel in front, it or one of its labels would be returned.
        QWidget* top = about->childAt(about->OKButton->geometry().center());
        // A child inside the button is accepted as well, as it still belongs to the button.
        QVERIFY(top == about->OKButton || about->OKButton->isAncestorOf(top));
    }

    void aboutKeys_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addRow("OK button") << "ok" << int(mrOk);
        QTest::addRow("Enter") << "enter" << int(mrOk);
        // The option dialogs give mrCancel for Esc; here the only button's result is used instead.
        QTest::addRow("Esc: no Cancel button, OK") << "esc" << int(mrOk);
        QTest::addRow("title bar") << "close" << int(mrNone);
    }
    void aboutKeys()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        const int got = RunModal(about, [&] {
            if (how == "ok")
                QTest::mouseClick(about->OKButton, Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(about->focusWidget(), Qt::Key_Return);
            else if (how == "esc")
                QTest::keyClick(about->focusWidget(), Qt::Key_Escape);
            else
                about->close();
        });
        QCOMPARE(got, result);
        // Closed by the key or click itself: a box left open would have come back with kLeftOpen
        // and failed the line above.
        QVERIFY(!about->isVisible());
    }

    // ---- pictures for people to look at

    void screenshots_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("file");
        QTest::addRow("countdown") << "MinuterieDlg"
                                   << "dlg_minuterie.png";
        QTest::addRow("alarm") << "ReveilDlg"
                               << "dlg_reveil.png";
        QTest::addRow("preferences") << "preferencesDlg"
                                     << "dlg_preferences.png";
        QTest::addRow("about") << "AboutBox"
                               << "dlg_about.png";
    }
    void screenshots()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, file);
        // Fixes what the pictures show: the speaker chosen, the card's button enabled, the repeat
        // box ticked, whatever earlier tests left behind.
        chrono->SonHP = true;
        chrono->SonSB = false;
        chrono->SBDispo = true;
        chrono->RepetMinut = true;
        QDialog* d = DialogNamed(dialog);
        bool saved = false;
        ShowModalOf(d, [&] {
            // The result is ignored, so the picture is taken even if the window couldn't become
            // active.
            Activate(d);
            saved = dialog_tests::SaveScreenshot(d, file);
        });
        // Only the writing of the file is checked; the picture is not compared with anything.
        QVERIFY(saved);
    }
};

// Creates the QApplication before the test object, which the widgets made in initTestCase need.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
