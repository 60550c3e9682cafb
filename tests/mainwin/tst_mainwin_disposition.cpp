// The layout's rule on its own, without a window: the places and fonts for an outer size and
// a proportion, the columns from the grid's width, and the height for a width.
#include "mainwin/disposition.h"
#include "platform/errors.h"
#include "platform/time/timevalue.h"

#include <QTest>

namespace {

// The twelve places in the order the layout gives them.
QList<QRect> Places(const Disposition& d)
{
    return {d.chronoBtn, d.minutBtn,  d.labelHeure1, d.labelAl,     d.startStopBtn, d.tInterBtn,
            d.aZeroBtn,  d.maskEdit1, d.labelRepet,  d.stringGrid1, d.labelMoyenne, d.labelMoy};
}

}  // namespace

class TestDisposition : public QObject {
    Q_OBJECT
private slots:
    void places_data()
    {
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("H");
        QTest::addColumn<double>("rapport");
        QTest::addColumn<int>("grid");
        QTest::addColumn<QList<QRect>>("places");
        QTest::addColumn<QList<int>>("points");   // edit, counter, average, alarm mark, grid
        QTest::addColumn<QList<int>>("columns");  // column 0, columns 1 and 2, row height
        // uH 3, mX 20, uW 51, uR 23, fS 14.
        QTest::addRow("400 x 200 at 0.5")
            << 400 << 200 << 0.5 << 357
            << QList<QRect>{{20, 3, 153, 23},   {173, 3, 153, 23},  {20, 27, 306, 46},
                            {2, 32, 51, 23},    {327, 3, 51, 23},   {327, 26, 51, 23},
                            {327, 49, 51, 23},  {20, 74, 245, 46},  {265, 74, 61, 46},
                            {20, 74, 357, 115}, {20, 187, 153, 23}, {173, 187, 153, 23}}
            << QList<int>{32, 28, 14, 10, 10} << QList<int>{21, 143, 16};
        // uH 5, uR 270 / 10.4 = 25.96.
        QTest::addRow("400 x 320 at 0.8")
            << 400 << 320 << 0.8 << 357
            << QList<QRect>{{20, 5, 153, 26},   {173, 5, 153, 26},  {20, 32, 306, 52},
                            {2, 36, 51, 26},    {327, 5, 51, 26},   {327, 31, 51, 26},
                            {327, 57, 51, 26},  {20, 85, 245, 52},  {265, 85, 61, 52},
                            {20, 85, 357, 130}, {20, 213, 153, 26}, {173, 213, 153, 26}}
            << QList<int>{32, 28, 14, 10, 10} << QList<int>{21, 143, 18};
        // mX 60.5 and uR 918 / 10.4 = 88.27: 60 and 88; uW 1090 / 7 = 155.7; fS 42.35.
        QTest::addRow("1210 x 968 at 0.8: a half to the even neighbour")
            << 1210 << 968 << 0.8 << 1092
            << QList<QRect>{{60, 16, 468, 88},    {528, 16, 468, 88},  {60, 105, 936, 176},
                            {2, 123, 156, 88},    {997, 16, 156, 88},  {997, 104, 156, 88},
                            {997, 192, 156, 88},  {60, 282, 749, 176}, {809, 282, 187, 176},
                            {60, 282, 1092, 440}, {60, 720, 468, 88},  {528, 720, 468, 88}}
            << QList<int>{97, 84, 42, 29, 29} << QList<int>{66, 437, 62};
        // uH 1, mX 2, uW 5, uR -18 / 10.4 = -1.7, fS 1.4: no size below zero, the places as
        // computed.
        QTest::addRow("40 x 32 at 0.8: under 50 pixels high")
            << 40 << 32 << 0.8 << 0
            << QList<QRect>{{2, 1, 15, 0},  {17, 1, 15, 0}, {2, 2, 30, 0},   {2, -3, 5, 0},
                            {33, 1, 5, 0},  {33, 1, 5, 0},  {33, 1, 5, 0},   {2, -3, 24, 0},
                            {26, -3, 6, 0}, {2, -3, 35, 0}, {2, -15, 15, 0}, {17, -15, 15, 0}}
            << QList<int>{2, 2, 1, 1, 1} << QList<int>{0, 0, 1};
    }
    void places()
    {
        QFETCH(int, W);
        QFETCH(int, H);
        QFETCH(double, rapport);
        QFETCH(int, grid);
        QFETCH(QList<QRect>, places);
        QFETCH(QList<int>, points);
        QFETCH(QList<int>, columns);
        const Disposition d = Disposer(W, H, rapport, grid);
        const QList<QRect> got = Places(d);
        for (qsizetype i = 0; i < places.size(); ++i)
            QVERIFY2(got[i] == places[i], qPrintable(QStringLiteral("place %1: ").arg(i + 1) +
                                                     QDebug::toString(got[i])));
        QCOMPARE((QList<int>{d.policeMaskEdit1, d.policeCompteur, d.policeMoyenne, d.policeLabelAl,
                             d.policeGrille}),
                 points);
        QCOMPARE((QList<int>{d.colonne0, d.colonnes12, d.hauteurLigne}), columns);
    }

    // No row unit to be had: the pass ends before anything is placed.
    void noNumberThrows()
    {
        QVERIFY_THROWS_EXCEPTION(platform::EInvalidOp, Disposer(400, 200, 0.0L, 357));
    }

    void height_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("rapport");
        QTest::addColumn<int>("height");
        QTest::addRow("400 at 0.5") << 400 << 0.5 << 200;
        QTest::addRow("400 at 0.8") << 400 << 0.8 << 320;
        QTest::addRow("285 at 0.5: 142.5 to the even 142") << 285 << 0.5 << 142;
        QTest::addRow("287 at 0.5: 143.5 to the even 144") << 287 << 0.5 << 144;
        QTest::addRow("1001 at 0.8: 800.8") << 1001 << 0.8 << 801;
    }
    void height()
    {
        QFETCH(int, width);
        QFETCH(double, rapport);
        QFETCH(int, height);
        QCOMPARE(HauteurPour(width, rapport), height);
    }
};

QTEST_APPLESS_MAIN(TestDisposition)
#include "tst_mainwin_disposition.moc"
