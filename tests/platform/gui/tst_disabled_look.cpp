// Disabled controls look disabled: the colour helper's palettes, and the real controls that
// the programs disable ("la carte sonore" without a sound card, INSTALL's drive box after
// Continue) drawn enabled and disabled; and no control of any window has a disabled text
// colour equal to its enabled one.
#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "mainwin/sdimain.h"
#include "platform/gui/colours.h"
#include "platform/gui/fonts.h"
#include "platform/sound/library.h"
#include "tests/installer/installetest.h"
#include "tests/support/platformenv.h"

#include <QComboBox>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Distance between two colours, 0 to 441.
double Distance(const QColor& a, const QColor& b)
{
    const int r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
    return std::sqrt(double(r * r + g * g + bl * bl));
}

// How many pixels of `image` inside `area` lie within `near` of `colour`.
int PixelsNear(const QImage& image, const QRect& area, const QColor& colour, double near)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (Distance(image.pixelColor(x, y), colour) <= near)
                ++n;
        }
    }
    return n;
}

constexpr QPalette::ColorRole kTextRoles[] = {QPalette::WindowText, QPalette::Text,
                                              QPalette::ButtonText};

// Every widget under `top` whose palette was set, with a text role whose disabled colour is
// its enabled one.
QStringList LookingEnabledWhenDisabled(QWidget* top)
{
    QStringList found;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->testAttribute(Qt::WA_SetPalette))
            continue;
        const QPalette& p = w->palette();
        for (QPalette::ColorRole role : kTextRoles) {
            if (p.color(QPalette::Disabled, role) == p.color(QPalette::Active, role))
                found << QStringLiteral("%1 (%2) role %3")
                             .arg(w->objectName(), w->metaObject()->className())
                             .arg(int(role));
        }
    }
    return found;
}

}  // namespace

class TstDisabledLook : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::PlatformEnv> platformEnv;  // no sound card among the rest

private slots:
    void initTestCase() { platformEnv = std::make_unique<testing_support::PlatformEnv>(); }
    void cleanupTestCase() { platformEnv.reset(); }

    void helperPalette_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addRow("black on silver") << QColor(Qt::black) << QColor(0xC0, 0xC0, 0xC0);
        QTest::addRow("yellow on teal") << QColor(Qt::yellow) << QColor(0x00, 0x80, 0x80);
        QTest::addRow("red on black") << QColor(Qt::red) << QColor(Qt::black);
        QTest::addRow("lime on teal") << QColor(0x00, 0xFF, 0x00) << QColor(0x00, 0x80, 0x80);
    }

    // Enabled looks as given; disabled keeps the background and fades the text: far from
    // the enabled text, and still apart from the background.
    void helperPalette()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QWidget w;
        platform::SetColours(&w, text, background);
        const QPalette& p = w.palette();
        for (QPalette::ColorRole role : kTextRoles) {
            QCOMPARE(p.color(QPalette::Active, role), text);
            QCOMPARE(p.color(QPalette::Inactive, role), text);
            const QColor disabled = p.color(QPalette::Disabled, role);
            QVERIFY2(Distance(disabled, text) > 60, qPrintable(disabled.name()));
            QVERIFY2(Distance(disabled, background) > 60, qPrintable(disabled.name()));
        }
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                QCOMPARE(p.color(group, role), background);
        }
    }

    // Without a sound card "la carte sonore" is disabled: its text is drawn greyed, where
    // "le haut-parleur interne" beside it is drawn in the dialog's black.
    void soundCardButtonLooksDisabled()
    {
        Tchrono1 chrono;
        chrono.SBDispo = false;
        TpreferencesDlg dialog(&chrono);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.SonSbRB->isEnabled());
        QVERIFY(dialog.SonHpRB->isEnabled());
        const QImage shot = dialog.grab().toImage();
        auto textArea = [&](QRadioButton* b) {
            QStyleOptionButton option;
            option.initFrom(b);
            const QRect r = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, b);
            return r.translated(b->mapTo(&dialog, QPoint(0, 0))) & shot.rect();
        };
        const int enabledInk = PixelsNear(shot, textArea(dialog.SonHpRB), Qt::black, 80);
        const int disabledInk = PixelsNear(shot, textArea(dialog.SonSbRB), Qt::black, 80);
        QVERIFY2(enabledInk > 30, qPrintable(QString::number(enabledInk)));
        QCOMPARE(disabledInk, 0);
        dialog.grab().save(QStringLiteral(TOCALIS_SCREENSHOT_DIR "/preferences_no_sound_card.png"));
    }

    // After Continue the drive box is disabled: no pixel of its text keeps the bright
    // yellow it had; the text is still there, faded.
    void driveBoxLooksDisabled()
    {
        installe_tests::Env env;
        TForm1* form = env.Open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QComboBox* box = form->DriveComboBox1;
        const QRect area = QRect(box->mapTo(form, QPoint(0, 0)), box->size());
        const QImage before = form->grab().toImage();
        installe_tests::Env::Click(form->ButtonContinuer);
        QVERIFY(!box->isEnabled());
        const QImage after = form->grab().toImage();
        const QColor faded = platform::GreyedText(Qt::yellow, QColor(0x00, 0x80, 0x80));
        QVERIFY(PixelsNear(before, area, Qt::yellow, 40) > 30);
        QCOMPARE(PixelsNear(after, area, Qt::yellow, 40), 0);
        QVERIFY(PixelsNear(after, area, faded, 40) > 30);
        form->grab().save(QStringLiteral(TOCALIS_SCREENSHOT_DIR "/install_drive_disabled.png"));
    }

    // Every window's own colours: a disabled control never shows its enabled text colour.
    void noWindowLooksEnabledWhenDisabled()
    {
        QTemporaryDir dir;
        TSDIAppForm main(dir.path());
        TAboutBox about(&main);
        TMinuterieDlg minuterie(main.chrono, &main);
        TReveilDlg reveil(main.chrono, main.LabelAl, &main);
        TpreferencesDlg preferences(main.chrono, &main);
        for (QWidget* w :
             std::initializer_list<QWidget*>{&main, &about, &minuterie, &reveil, &preferences}) {
            const QStringList found = LookingEnabledWhenDisabled(w);
            QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        }
        installe_tests::Env env;
        const QStringList found = LookingEnabledWhenDisabled(env.Open());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_MAIN(TstDisabledLook)
#include "tst_disabled_look.moc"
