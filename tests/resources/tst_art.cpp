// The pictures that tocalis_art compiles in. Loading them through the resource system here
// also proves that their registration survives the static link.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <algorithm>

namespace {

// Pixel coordinates inside one 16x16 image as half() returns it, not inside the whole 32x16 strip.
const QList<QPoint> kCorners = {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)};

// Any alpha above zero counts, so faint antialiased edge pixels are included; the callers' minimum
// counts rest on that.
int opaquePixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    }
    return n;
}

// Cuts one 16x16 image out of a strip: `which` 0 takes columns 0 to 15, 1 takes columns 16 to 31.
// Both halves come back in the same format, so comparing them with != compares pixels.
QImage half(const QImage& glyph, int which)
{
    return glyph.copy(16 * which, 0, 16, 16).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// Qt Test runs each slot once per row that the slot of the same name with _data adds; the one
// without such a partner runs once.
class TstArt : public QObject {
    Q_OBJECT

private slots:
    void loadsAtItsSize_data();
    void loadsAtItsSize();
    void glyphHasTwoImages_data();
    void glyphHasTwoImages();
    void disabledImageIsEngravedGrey_data();
    void disabledImageIsEngravedGrey();
    void aboutPictureIs256ColoursOnTeal();
    void iconIsTransparentAroundTheStopwatch_data();
    void iconIsTransparentAroundTheStopwatch();
};

void TstArt::loadsAtItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // For n = 3 the row is named BITMAP_3 and loads :/bitmaps/BITMAP_3.png.
    for (int n = 1; n <= 7; ++n) {
        const QString name = QStringLiteral("BITMAP_%1").arg(n);
        QTest::addRow("%s", qPrintable(name))
            << QStringLiteral(":/bitmaps/%1.png").arg(name) << QSize(32, 16);
    }
    QTest::addRow("icon") << ":/icons/tocalis.png" << QSize(32, 32);
    QTest::addRow("icon 64") << ":/icons/tocalis-64.png" << QSize(64, 64);
    QTest::addRow("icon 128") << ":/icons/tocalis-128.png" << QSize(128, 128);
    QTest::addRow("about") << ":/art/about.png" << QSize(203, 195);
}

void TstArt::loadsAtItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QPixmap pixmap(path);
    QVERIFY2(!pixmap.isNull(), qPrintable(path + " is missing from the resources"));
    QCOMPARE(pixmap.size(), size);
    // Loaded a second time as a QImage, so the file itself is decoded again rather than the pixmap
    // converted.
    const QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
}

void TstArt::glyphHasTwoImages_data()
{
    QTest::addColumn<int>("number");
    for (int n = 1; n <= 7; ++n)
        QTest::addRow("BITMAP_%d", n) << n;
}

// Two real images side by side on a transparent ground: neither empty, the disabled one
// not a copy of the normal one.
void TstArt::glyphHasTwoImages()
{
    QFETCH(int, number);
    const QImage glyph(QStringLiteral(":/bitmaps/BITMAP_%1.png").arg(number));
    QVERIFY(glyph.hasAlphaChannel());
    const QImage normal = half(glyph, 0), disabled = half(glyph, 1);
    // At least 20 of the 256 pixels must show.
    QVERIFY2(opaquePixels(normal) >= 20, "the normal image is (nearly) empty");
    QVERIFY2(opaquePixels(disabled) >= 20, "the disabled image is (nearly) empty");
    QVERIFY2(normal != disabled, "the disabled image is a copy of the normal one");
    for (const QPoint& corner : kCorners) {
        QCOMPARE(qAlpha(normal.pixel(corner)), 0);
        QCOMPARE(qAlpha(disabled.pixel(corner)), 0);
    }
}

// Both glyph tests fetch the same "number" column, so the rows 1 to 7 are shared.
void TstArt::disabledImageIsEngravedGrey_data() { glyphHasTwoImages_data(); }

// Every visible pixel of the disabled image is grey or white, and both are there: the
// shadow-grey glyph and its white highlight.
void TstArt::disabledImageIsEngravedGrey()
{
    QFETCH(int, number);
    const QImage glyph(QStringLiteral(":/bitmaps/BITMAP_%1.png").arg(number));
    const QImage disabled = half(glyph, 1);
    int shadow = 0, highlight = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // fromRgba keeps the alpha, which the tests below depend on; building a QColor
            // straight from a QRgb would make it opaque.
            const QColor c = QColor::fromRgba(disabled.pixel(x, y));
            // Nearly invisible pixels are not judged, since their colour hardly shows.
            if (c.alpha() < 64)
                continue;
            // Saturation runs from 0 to 255, and pure grey gives 0. The margin allows a slight
            // tint: (128, 128, 120) gives about 16 and passes.
            QVERIFY2(c.hsvSaturation() <= 24,
                     qPrintable(QStringLiteral("colour %1 at %2,%3").arg(c.name()).arg(x).arg(y)));
            // Only nearly solid pixels are counted. The two brightness ranges do not overlap, so a
            // pixel counts once at most, and one of value 200 counts as neither.
            if (c.alpha() >= 192 && c.value() >= 230)
                ++highlight;
            if (c.alpha() >= 192 && c.value() >= 96 && c.value() <= 160)
                ++shadow;
        }
    }
    QVERIFY2(shadow >= 8, "no shadow-grey glyph");
    QVERIFY2(highlight >= 4, "no white highlight");
}

// Indexed, as the original 256-colour bitmap; its edges are the box's teal, so that the
// picture does not show a frame on its panel.
void TstArt::aboutPictureIs256ColoursOnTeal()
{
    // Kept in the format it was loaded in, because a conversion would lose the palette that is
    // checked next.
    const QImage about(":/art/about.png");
    QCOMPARE(about.format(), QImage::Format_Indexed8);
    QVERIFY(about.colorCount() > 16);  // artwork, not a blank
    QVERIFY(about.colorCount() <= 256);
    const QRgb teal = qRgb(0, 128, 128);
    for (const QPoint& corner : {QPoint(0, 0), QPoint(202, 0), QPoint(0, 194), QPoint(202, 194)})
        QCOMPARE(about.pixel(corner), teal);
    // A point in the middle column, somewhat below the centre, must belong to the artwork and not
    // to the ground.
    QVERIFY(about.pixel(101, 112) != teal);
}

void TstArt::iconIsTransparentAroundTheStopwatch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("32") << ":/icons/tocalis.png";
    QTest::addRow("64") << ":/icons/tocalis-64.png";
    QTest::addRow("128") << ":/icons/tocalis-128.png";
}

void TstArt::iconIsTransparentAroundTheStopwatch()
{
    QFETCH(QString, path);
    const QImage icon = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const int last = icon.width() - 1;
    for (const QPoint& corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last)})
        QCOMPARE(qAlpha(icon.pixel(corner)), 0);
    const int mid = icon.width() / 2;
    // The point scales with the icon: (16, 20) at 32 pixels, (64, 80) at 128. It must be fully
    // opaque.
    QCOMPARE(qAlpha(icon.pixel(mid, mid + icon.width() / 8)), 255);
    // More than a third of the area must show: at 32 pixels, over 341 of 1024.
    QVERIFY(opaquePixels(icon) > icon.width() * icon.height() / 3);
}

// QPixmap needs a GUI application object, which this main creates.
QTEST_MAIN(TstArt)
#include "tst_art.moc"
