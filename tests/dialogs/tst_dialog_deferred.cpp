// A dialog that builds its controls at its first showing looks and acts, from that first
// showing on, as one built when it was made: the same controls in the same state, the same
// picture, its activation step once per showing.
#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "platform/sound/library.h"
#include "tests/dialogs/dlgtest.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

using dialog_tests::DialogTestEnv;
using dialog_tests::RunModal;
using platform::Construction;

namespace {

// Counts the activation steps of a dialog.
template <typename Dialog>
class Counted : public Dialog {
public:
    using Dialog::Dialog;
    // Overrides the dialog's activation step, so the call made at a showing lands here first. It
    // counts before forwarding, and still runs the real step, so the counted dialog behaves like
    // the plain one.
    void FormActivate() override
    {
        ++activations;
        Dialog::FormActivate();
    }
    int activations = 0;
};

// Every control of `form` as a line: what a user sees of it and can do with it.
QStringList Describe(QWidget* form)
{
    // Two forms are compared by these lines alone, so a property left out here is a property the
    // tests don't see.
    QStringList lines;
    // The search goes down through nested widgets and follows the order of the object tree, so
    // equal lists also mean the same controls in the same order.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Positions are relative to the parent, and the flags print as 1 or 0. The countdown
        // dialog's OK button gives "OKBtn platform::TBitBtn 60,120 77x27 enabled 1 visible 1 font
        // ...", ending in 1 if it has the focus.
        QString line = QStringLiteral("%1 %2 %3,%4 %5x%6 enabled %7 visible %8 font %9 %10")
                           .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                           .arg(w->x())
                           .arg(w->y())
                           .arg(w->width())
                           .arg(w->height())
                           .arg(w->isEnabled())
                           .arg(w->isVisible())
                           .arg(w->font().toString())
                           .arg(w->hasFocus());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            line += QStringLiteral(" text %1 checked %2").arg(b->text()).arg(b->isChecked());
        // The displayed text is compared, as the user would read it with any input mask applied,
        // not the bare value.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            line += QStringLiteral(" text %1").arg(e->displayText());
        if (auto* l = qobject_cast<QLabel*>(w))
            line += QStringLiteral(" text %1").arg(l->text());
        lines << line;
    }
    return lines;
}

// Plain copies taken while the dialog is open. Once it closes, its controls are no longer visible
// or focused, so the same facts couldn't be read afterwards.
struct Seen {
    QStringList controls;
    QImage picture;
    QString caption;
    QSize size;
    // Read after the second showing, unlike the other fields, so it is the total for both.
    int activations = 0;
};

// The dialog shown twice; what was seen at its first showing.
template <typename Dialog>
Seen ShowTwice(Counted<Dialog>& dialog)
{
    Seen seen;
    // The snapshot is taken inside the modal loop, after pending events are handled, so that late
    // layout and focus changes are already in it.
    RunModal(&dialog, [&] {
        QApplication::processEvents();
        seen.controls = Describe(&dialog);
        seen.picture = dialog.grab().toImage();
        seen.caption = dialog.windowTitle();
        seen.size = dialog.size();
    });
    // With an empty action, RunModal just ends the dialog with kLeftOpen. This showing only serves
    // to raise the activation count from 1 to 2.
    RunModal(&dialog, {});
    seen.activations = dialog.activations;
    return seen;
}

// A failed check returns from this helper only; the calling test goes on with its own checks.
void CompareSeen(const Seen& deferred, const Seen& atOnce)
{
    QCOMPARE(deferred.controls, atOnce.controls);
    // Two empty lists would compare equal, so a dialog that never built anything has to be ruled
    // out separately.
    QVERIFY(!deferred.controls.isEmpty());
    QCOMPARE(deferred.caption, atOnce.caption);
    QCOMPARE(deferred.size, atOnce.size);
    QCOMPARE(deferred.picture, atOnce.picture);
    // One activation for each of the two showings. A deferred build that ran the step again would
    // give 3.
    QCOMPARE(deferred.activations, 2);
    QCOMPARE(atOnce.activations, 2);
}

// Nothing but the form until it is shown.
void CheckUnbuilt(dialogs::TBuiltOnceForm& dialog)
{
    // Holds only before the first showing, so callers check this right after construction.
    QVERIFY(!dialog.Built());
    QVERIFY(dialog.findChildren<QWidget*>().isEmpty());
}

}  // namespace

class TstDialogDeferred : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row, so no recorded box or launch carries over. The matching reset
    // comes after the test function has returned, when its local dialogs are already gone.
    void init() { env = std::make_unique<DialogTestEnv>(); }
    void cleanup() { env.reset(); }

    void countdownDialog_data()
    {
        QTest::addColumn<bool>("repet");
        QTest::addRow("repeating") << true;
        QTest::addRow("not repeating") << false;
    }
    void countdownDialog()
    {
        QFETCH(bool, repet);
        Tchrono1 chrono;
        chrono.RepetMinut = repet;
        // Both dialogs read the same component. The order in which the two ShowTwice calls below
        // run is not fixed by the language, but both end their showings with kLeftOpen rather than
        // OK.
        Counted<TMinuterieDlg> deferred(&chrono, nullptr, Construction::WhenNeeded);
        CheckUnbuilt(deferred);
        Counted<TMinuterieDlg> atOnce(&chrono, nullptr, Construction::AtOnce);
        QVERIFY(atOnce.Built());
        CompareSeen(ShowTwice(deferred), ShowTwice(atOnce));
        // The check box exists here only because the dialog has been shown by now.
        QCOMPARE(deferred.RepMinutCB->isChecked(), repet);
    }

    void alarmDialog_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addRow("alarm on") << true;
        QTest::addRow("alarm off") << false;
    }
    void alarmDialog()
    {
        QFETCH(bool, active);
        Tchrono1 chrono;
        chrono.ActiveAlarm = active;
        QWidget display;  // never shown: the marks' visibility is their own
        // Each dialog gets a mark of its own; with a shared one, a dialog that failed to set it
        // could pass on the other's work.
        auto* markDeferred = new QWidget(&display);
        auto* markAtOnce = new QWidget(&display);
        Counted<TReveilDlg> deferred(&chrono, markDeferred, nullptr, Construction::WhenNeeded);
        CheckUnbuilt(deferred);
        Counted<TReveilDlg> atOnce(&chrono, markAtOnce, nullptr, Construction::AtOnce);
        CompareSeen(ShowTwice(deferred), ShowTwice(atOnce));
        QCOMPARE(markDeferred->isVisibleTo(&display), active);
        QCOMPARE(markAtOnce->isVisibleTo(&display), active);
        // Cancel puts back the entry both kept at their showing.
        for (TReveilDlg* dialog :
             {static_cast<TReveilDlg*>(&deferred), static_cast<TReveilDlg*>(&atOnce)}) {
            // Changes the entry without OK, then cancels, with the dialogs closed: click() needs
            // no open window. The two entries are compared with each other, not with a fixed time.
            dialog->MaskEdit2->SetEditText(QStringLiteral("12h 34' 56\""));
            dialog->CancelBtn->click();
        }
        QCOMPARE(deferred.MaskEdit2->EditText(), atOnce.MaskEdit2->EditText());
    }

    // The probe's result is in the dialog from its first showing.
    void preferencesDialog_data()
    {
        QTest::addColumn<bool>("sbDispo");
        QTest::addColumn<bool>("sonHP");
        QTest::addColumn<bool>("sonSB");
        QTest::addColumn<bool>("continu");
        QTest::addRow("a sound card, the speaker") << true << true << false << true;
        QTest::addRow("a sound card, the card") << true << false << true << false;
        QTest::addRow("no sound card, the card asked") << false << false << true << false;
        QTest::addRow("no sound card, both") << false << true << true << true;
    }
    void preferencesDialog()
    {
        QFETCH(bool, sbDispo);
        QFETCH(bool, sonHP);
        QFETCH(bool, sonSB);
        QFETCH(bool, continu);
        Tchrono1 chrono;
        chrono.SBDispo = sbDispo;
        chrono.SonHP = sonHP;
        chrono.SonSB = sonSB;
        chrono.SonContinu = continu;
        Counted<TpreferencesDlg> deferred(&chrono, nullptr, Construction::WhenNeeded);
        CheckUnbuilt(deferred);
        Counted<TpreferencesDlg> atOnce(&chrono, nullptr, Construction::AtOnce);
        CompareSeen(ShowTwice(deferred), ShowTwice(atOnce));
        // The card's radio button follows the probe's result, even in the rows where the card is
        // the chosen output.
        QCOMPARE(deferred.SonSbRB->isEnabled(), sbDispo);
    }

    // A program that put the sound probe off shows the probe's result all the same.
    void preferencesRunTheDeferredProbe_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("card");
        // The variant is the subfolder of the fakes folder in which libraries are looked for, so
        // it decides what the probe finds.
        QTest::addRow("a device") << "nosnd" << true;
        QTest::addRow("no device") << "zerodevs" << false;
    }
    void preferencesRunTheDeferredProbe()
    {
        QFETCH(QString, variant);
        QFETCH(bool, card);
        // Declared before the component and the dialog, so it outlives both.
        const platform::ScopedLibrarySearchDirs search(
            {QStringLiteral(TOCALIS_FAKES_DIR "/") + variant});
        Tchrono1 chrono(nullptr, Construction::WhenNeeded);
        // Still false after construction, even in the row that has a device. The value checked at
        // the end must therefore come from the dialog's showing.
        QVERIFY(!chrono.SBDispo);
        TpreferencesDlg dialog(&chrono, nullptr, Construction::WhenNeeded);
        // Starts as the opposite of the expected value, so an action that never ran would fail the
        // comparison.
        bool enabled = !card;
        RunModal(&dialog, [&] { enabled = dialog.SonSbRB->isEnabled(); });
        QCOMPARE(enabled, card);
        QCOMPARE(chrono.SBDispo, card);
    }

    // One showing each and no activation count: the about box is compared by its controls and
    // picture only.
    void aboutBox()
    {
        TAboutBox deferred(nullptr, Construction::WhenNeeded);
        CheckUnbuilt(deferred);
        TAboutBox atOnce(nullptr, Construction::AtOnce);
        QImage a, b;
        QStringList da, db;
        RunModal(&deferred, [&] {
            da = Describe(&deferred);
            a = deferred.grab().toImage();
        });
        RunModal(&atOnce, [&] {
            db = Describe(&atOnce);
            b = atOnce.grab().toImage();
        });
        QCOMPARE(da, db);
        QVERIFY(!da.isEmpty());
        QCOMPARE(a, b);
    }

private:
    std::unique_ptr<DialogTestEnv> env;
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file, not in a header.
QTEST_MAIN(TstDialogDeferred)
#include "tst_dialog_deferred.moc"
