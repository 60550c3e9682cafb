// The window as people see it: screenshots in build/screenshots/, and the display's digits
// inside their boxes at every width.
#include "mainwintest.h"

#include <QFontMetrics>

using namespace mainwin_tests;

namespace {

const QString kDigits = QStringLiteral("00");

QList<const QLabel*> DigitLabels(const TLabelHeure* d)
{
    return {d->LabelH, d->LabelM, d->LabelS, d->LabelC};
}

// "00" fits its label across: its advance is no wider than the box.
bool FitsAcross(const QLabel* label)
{
    return QFontMetrics(label->font()).horizontalAdvance(kDigits) <= label->width();
}

// The whole line of the font (ascent and descent) fits the box's height.
bool LineFits(const QLabel* label)
{
    return QFontMetrics(label->font()).height() <= label->height();
}

// The digits as drawn fit the box: the label draws from its top, so the ink ends at the
// ascent plus what the digits reach below the baseline.
bool InkFits(const QLabel* label)
{
    const QFontMetrics m(label->font());
    return m.ascent() + m.tightBoundingRect(kDigits).bottom() < label->height();
}

QString Describe(int width, const QLabel* label)
{
    const QFontMetrics m(label->font());
    return QStringLiteral("%1: %2x%3 in %4x%5")
        .arg(width)
        .arg(m.horizontalAdvance(kDigits))
        .arg(m.height())
        .arg(label->width())
        .arg(label->height());
}

}  // namespace

class TestSmoke : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TSDIAppForm* w = nullptr;

    void Show(int width)
    {
        DragTo(w, width, 100);
        Tick(w);
        Tick(w);
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
    }
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    void screenshots()
    {
        Click(w->StartStopBtn);
        env->clock.Advance(Hms(0, 1, 23, 45));
        Show(425);
        QVERIFY(SaveScreenshot(w, QStringLiteral("mainwin_stopwatch.png")));

        Click(w->StartStopBtn);
        Click(w->AZeroBtn);
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(QStringLiteral("00h 05' 00\""));
        Click(w->StartStopBtn);
        env->clock.Advance(Hms(0, 0, 42, 17));
        Show(425);
        TickUi(w);
        QVERIFY(SaveScreenshot(w, QStringLiteral("mainwin_countdown.png")));

        Click(w->StartStopBtn);
        Click(w->ChronoBtn);
        Click(w->StartStopBtn);
        for (long long lap : {1012, 1544, 2003, 1721, 1890, 1433, 2210}) {
            env->clock.Advance(lap);
            Click(w->TInterBtn);
        }
        env->clock.Advance(320);
        Click(w->StartStopBtn);
        Show(425);
        QVERIFY(w->StringGrid1->isVisible());
        QVERIFY(SaveScreenshot(w, QStringLiteral("mainwin_table.png")));

        // The alarm mark, as the alarm dialog shows it.
        w->LabelAl->show();
        QVERIFY(SaveScreenshot(w, QStringLiteral("mainwin_alarm.png")));
        w->LabelAl->hide();

        for (int width : {300, 425, 800, 1600}) {
            Show(width);
            QCOMPARE(w->TailleExterieure().width(), width);
            QVERIFY(SaveScreenshot(w, QStringLiteral("mainwin_%1.png").arg(width)));
        }
    }

    // The countdown's length fits its edit at every width.
    void countdownTextFits()
    {
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(QStringLiteral("23h 58' 58\""));
        for (int width = 300; width <= 1600; width += 7) {
            DragTo(w, width, 100);
            const QFontMetrics m(w->MaskEdit1->font());
            QVERIFY2(m.horizontalAdvance(w->MaskEdit1->EditText()) <
                         w->MaskEdit1->contentsRect().width(),
                     qPrintable(QString::number(width)));
            QCOMPARE(w->MaskEdit1->font().pixelSize(),
                     platform::PointsToPixels(
                         platform::Nearest(platform::Nearest(7.0 * width / 200) * 2.3)));
        }
    }

    // Every width from 300 to 1600, with and without recorded times: "00" fits across,
    // and its line fits the height. Below 354 pixels the short proportion leaves the display
    // 30 to 36 pixels high for a line of 32 to 39 (the font follows the width alone): there
    // the digits themselves must fit, the font's descent below them may be cut.
    void digitsFit_data()
    {
        QTest::addColumn<bool>("withTimes");
        QTest::addColumn<int>("lineFitsFrom");
        QTest::addRow("proportion 0.5") << false << 354;
        QTest::addRow("proportion 0.8") << true << 300;
    }
    void digitsFit()
    {
        QFETCH(bool, withTimes);
        QFETCH(int, lineFitsFrom);
        if (withTimes) {
            Click(w->StartStopBtn);
            Click(w->TInterBtn);
        }
        QStringList misfits;
        for (int width = 300; width <= 1600; ++width) {
            DragTo(w, width, 100);
            QCOMPARE(w->TailleExterieure().width(), width);
            for (const QLabel* label : DigitLabels(w->LabelHeure1)) {
                const bool fits = FitsAcross(label) && InkFits(label) &&
                                  (width < lineFitsFrom || LineFits(label));
                if (!fits)
                    misfits << Describe(width, label);
            }
        }
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.mid(0, 8).join(u'\n')));
    }
};

QTEST_MAIN(TestSmoke)
#include "tst_mainwin_smoke.moc"
