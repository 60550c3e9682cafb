// The main window as designed: its own colours, fonts, bevel and alignments, one row each
// against the designed value; and the program's five windows in the order the entry point
// makes them.
#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "mainwin/forms.h"
#include "mainwintest.h"

#include <QDialog>
#include <functional>

using namespace mainwin_tests;

namespace {

using Probe = std::function<QVariant(const TSDIAppForm*)>;

const QColor kSilver(0xC0, 0xC0, 0xC0);  // clSilver, and clActiveBorder on the designed system
const QColor kMaroon(0x80, 0x00, 0x00);

// Reads the palette, not painted pixels: a row passes when the widget holds the right colour for
// the role, whatever a style then draws.
QColor Colour(const QWidget* w, QPalette::ColorRole role) { return w->palette().color(role); }

}  // namespace

// Lets a whole probe function be stored in a test data column, so one test body can serve all the
// rows.
Q_DECLARE_METATYPE(Probe)

class TestDesign : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TSDIAppForm* w = nullptr;

private slots:
    void init()
    {
        // Destroys an old Env before a new one is built. If both existed at once, the new one
        // would record DropSizeHintNotes as its own previous handler, and that function would then
        // call itself without end.
        env.reset();
        env = std::make_unique<Env>();
        w = env->Open();
    }
    void cleanup()
    {
        // Before env, because the windows made by CreateForms work on env's temporary settings
        // directory, which is deleted with it. After a designValues row there are none to destroy.
        DestroyForms();
        env.reset();
        w = nullptr;
    }

    void designValues_data()
    {
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<QVariant>("expected");
        // Taking a Probe parameter turns each lambda into the one type the column accepts. The
        // name goes through "%s" because addRow reads its first argument as a format.
        const auto row = [](const char* name, Probe probe, QVariant expected) {
            QTest::addRow("%s", name) << probe << expected;
        };
        // The window: silver, its font black "Wide Latin" 13 pixels.
        row(
            "window colour is silver",
            [](const TSDIAppForm* f) { return QVariant(Colour(f, QPalette::Window)); }, kSilver);
        // QFont::family() returns the family that was asked for, so the row holds even on a
        // machine where another font stands in for it.
        row(
            "window font is Wide Latin",
            [](const TSDIAppForm* f) { return QVariant(f->font().family()); },
            QStringLiteral("Wide Latin"));
        // pixelSize() is -1 for a font sized in points, so this also checks that the size was set
        // in pixels.
        row(
            "window font is 13 pixels",
            [](const TSDIAppForm* f) { return QVariant(f->font().pixelSize()); }, 13);
        row(
            "window text is black",
            [](const TSDIAppForm* f) { return QVariant(Colour(f, QPalette::WindowText)); },
            QColor(Qt::black));
        // The display: red bold "Times New Roman" digits on black, a lowered bevel.
        row(
            "display background is black",
            [](const TSDIAppForm* f) { return QVariant(Colour(f->LabelHeure1, QPalette::Window)); },
            QColor(Qt::black));
        // The display rows each look at a different label (LabelH here, then LabelC and LabelS),
        // so together they sample several parts of the display.
        row(
            "display digits are red",
            [](const TSDIAppForm* f) {
                return QVariant(Colour(f->LabelHeure1->LabelH, QPalette::WindowText));
            },
            QColor(Qt::red));
        row(
            "display digits are bold",
            [](const TSDIAppForm* f) { return QVariant(f->LabelHeure1->LabelC->font().bold()); },
            true);
        row(
            "display digits are Times New Roman",
            [](const TSDIAppForm* f) { return QVariant(f->LabelHeure1->LabelS->font().family()); },
            QStringLiteral("Times New Roman"));
        row(
            "display bevel is lowered",
            [](const TSDIAppForm* f) { return QVariant(int(f->LabelHeure1->frameShadow())); },
            int(QFrame::Sunken));
        // The countdown edit: red bold "Arial Rounded MT Bold" on the active-border colour.
        row(
            "edit background is the active border colour",
            [](const TSDIAppForm* f) { return QVariant(Colour(f->MaskEdit1, QPalette::Base)); },
            kSilver);
        row(
            "edit text is red",
            [](const TSDIAppForm* f) { return QVariant(Colour(f->MaskEdit1, QPalette::Text)); },
            QColor(Qt::red));
        row(
            "edit font is Arial Rounded MT Bold",
            [](const TSDIAppForm* f) { return QVariant(f->MaskEdit1->font().family()); },
            QStringLiteral("Arial Rounded MT Bold"));
        row(
            "edit font is bold",
            [](const TSDIAppForm* f) { return QVariant(f->MaskEdit1->font().bold()); }, true);
        // The run counter: right-aligned black "Arial", drawn on the window.
        row(
            "run counter is right-aligned",
            [](const TSDIAppForm* f) {
                // The alignment also carries vertical flags. Masking them off leaves the
                // horizontal part, so right-aligned and vertically centred text, 0x82, still
                // compares as AlignRight, 0x02.
                return QVariant(int(f->LabelRepet->alignment() & Qt::AlignHorizontal_Mask));
            },
            int(Qt::AlignRight));
        row(
            "run counter is Arial",
            [](const TSDIAppForm* f) { return QVariant(f->LabelRepet->font().family()); },
            QStringLiteral("Arial"));
        row(
            "run counter is black",
            [](const TSDIAppForm* f) {
                return QVariant(Colour(f->LabelRepet, QPalette::WindowText));
            },
            QColor(Qt::black));
        // With no background fill of its own, the label lets the silver of the window show
        // through.
        row(
            "run counter is transparent",
            [](const TSDIAppForm* f) { return QVariant(f->LabelRepet->autoFillBackground()); },
            false);
        // The grid: maroon bold "Arial" on silver cells and silver headings.
        row(
            "grid font is Arial",
            [](const TSDIAppForm* f) { return QVariant(f->StringGrid1->font().family()); },
            QStringLiteral("Arial"));
        row(
            "grid font is bold",
            [](const TSDIAppForm* f) { return QVariant(f->StringGrid1->font().bold()); }, true);
        row(
            "grid text is maroon",
            [](const TSDIAppForm* f) { return QVariant(Colour(f->StringGrid1, QPalette::Text)); },
            kMaroon);
        row(
            "grid cells are silver",
            [](const TSDIAppForm* f) { return QVariant(Colour(f->StringGrid1, QPalette::Base)); },
            kSilver);
        // Headings are read from the Button role and cells from Base, so the two colours are
        // separate settings even though both are silver.
        row(
            "grid headings are silver",
            [](const TSDIAppForm* f) { return QVariant(Colour(f->StringGrid1, QPalette::Button)); },
            kSilver);
        // The average: bold black "Times New Roman".
        for (const char* which : {"LabelMoyenne", "LabelMoy"}) {
            const QString name = QString::fromLatin1(which);
            // The probe runs long after this loop has ended, so the name is captured by value, and
            // the label is looked up at that moment in the window init() made for the current row.
            const auto label = [name](const TSDIAppForm* f) { return f->findChild<QLabel*>(name); };
            row(
                qPrintable(name + QStringLiteral(" is bold Times New Roman")),
                [label](const TSDIAppForm* f) {
                    // Family and weight are joined into one string so that a single row checks
                    // both.
                    return QVariant(label(f)->font().family() + (label(f)->font().bold()
                                                                     ? QStringLiteral("/bold")
                                                                     : QStringLiteral("/normal")));
                },
                QVariant(QStringLiteral("Times New Roman/bold")));
            row(
                qPrintable(name + QStringLiteral(" is black")),
                [label](const TSDIAppForm* f) {
                    return QVariant(Colour(label(f), QPalette::WindowText));
                },
                QColor(Qt::black));
        }
    }
    void designValues()
    {
        QFETCH(Probe, probe);
        QFETCH(QVariant, expected);
        // Both sides are QVariants, which is why the probes cast enums to int: the expected value
        // must have the same type as the probed one.
        QCOMPARE(probe(w), expected);
    }

    // The main window first, a window of its own; then the about box, the countdown, alarm
    // and preferences dialogs, in that order, each a window of the main one.
    void windowsInCreationOrder()
    {
        // Closes the window opened by init(), since CreateForms makes a main window of its own; w
        // would dangle, so it is cleared too.
        env->window.reset();
        w = nullptr;
        CreateForms(env->SettingsDir());
        QVERIFY(SDIAppForm);
        QVERIFY(!SDIAppForm->parent());
        // Qt keeps children in the order they were added, so this list shows the order of
        // creation. Searching direct children only leaves out a dialog nested deeper.
        const QList<QDialog*> made =
            SDIAppForm->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
        const QList<QDialog*> designed{AboutBox, MinuterieDlg, ReveilDlg, preferencesDlg};
        // Comparing whole lists checks the order and also that there is no fifth dialog.
        QCOMPARE(made, designed);
        // A child widget is normally drawn inside its parent; these must keep the window flag to
        // open as separate dialogs.
        for (QDialog* d : made)
            QVERIFY(d->isWindow());
    }
};

QTEST_MAIN(TestDesign)
#include "tst_mainwin_design.moc"
