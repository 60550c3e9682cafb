// The control behaviours the platform adds to Qt: the masked edit's Windows masks, the speed
// button's glyph, hint, group and focus, the string grid's cells.
#include "platform/gui/maskedit.h"
#include "platform/gui/speedbutton.h"
#include "platform/gui/stringgrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace platform;

namespace {

// Three fields split by semicolons. The expected values below show the first turned into Qt's mask
// characters and the last, here 0, kept as the character shown in blank positions.
const QString kTimeMask = QStringLiteral("99h 99' 99\";1;0");

// A 32 x 16 glyph whose halves are told apart by colour.
QPixmap TwoImageGlyph()
{
    QPixmap glyph(32, 16);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.fillRect(0, 0, 16, 16, Qt::darkGreen);
    p.fillRect(16, 0, 16, 16, Qt::gray);
    return glyph;
}

}  // namespace

// Drives the mask edit, speed button and string grid through their Windows-style calls, then
// checks the result through those calls or through the Qt base class. Each test builds its own
// widgets, so no state passes between them and their order does not matter. Tests that send keys
// or clicks, or look at what is in view, show the widget first.
class TstControls : public QObject {
    Q_OBJECT

private slots:
    void inputMask_data();
    void inputMask();
    void timeMaskShowsZerosInBlankPositions();
    void typedDigitsFillFromTheLeft();
    void speedButtonGlyphHalves();
    void speedButtonHintAndFocus();
    void groupedButtonClicksWhenAlreadyDown();
    void gridCells();
    void gridNeverEdits();
    void gridHeadingsStayInView();
};

void TstControls::inputMask_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("qt");
    // The digit codes swap meaning: Windows 9 is an optional digit, which Qt writes 0, and Windows
    // 0 is a required one, which Qt writes 9. The h is escaped because a bare h is a hexadecimal
    // digit to Qt.
    QTest::addRow("time mask") << kTimeMask << "00\\h 00' 00\";0";
    QTest::addRow("required digits") << "000;1;_"
                                     << "999;_";
    QTest::addRow("letters") << "Ll;0;*"
                             << "Aa;*";
    // An escaped 0 stays a literal while the bare 9 is converted. With no further fields the blank
    // character is an underscore.
    QTest::addRow("quoted mask char") << "\\0 9"
                                      << "\\0 0;_";
    // H and d are plain text in the Windows mask but mask characters in Qt, so each gains a
    // backslash; the hyphen needs none.
    QTest::addRow("Qt meta literals escaped") << "H-d"
                                              << "\\H-\\d;_";
    QTest::addRow("empty") << ""
                           << "";
}

void TstControls::inputMask()
{
    QFETCH(QString, windows);
    QFETCH(QString, qt);
    QCOMPARE(TMaskEdit::QtInputMask(windows), qt);
}

void TstControls::timeMaskShowsZerosInBlankPositions()
{
    TMaskEdit edit;
    edit.SetEditMask(kTimeMask);
    edit.setMaxLength(11);
    // Eleven characters, the full length of the mask, with spaces at the six digit positions. They
    // read back as zeros because 0 is the mask's blank character.
    edit.SetEditText(QStringLiteral("  h   '   \""));
    QCOMPARE(edit.EditText(), QStringLiteral("00h 00' 00\""));
    edit.SetEditText(QStringLiteral("07h 30' 00\""));
    QCOMPARE(edit.EditText(), QStringLiteral("07h 30' 00\""));
}

void TstControls::typedDigitsFillFromTheLeft()
{
    TMaskEdit edit;
    edit.SetEditMask(kTimeMask);
    edit.show();
    edit.setFocus();
    edit.setCursorPosition(0);
    // After 08 the cursor steps over the literal "h ", so 15 lands in the minutes; the untouched
    // seconds read 00.
    QTest::keyClicks(&edit, QStringLiteral("0815"));
    QCOMPARE(edit.EditText(), QStringLiteral("08h 15' 00\""));
}

void TstControls::speedButtonGlyphHalves()
{
    TSpeedButton button;
    button.SetGlyph(TwoImageGlyph());
    // The 32 pixel width holds two images, so the icon is half as wide as the glyph.
    QCOMPARE(button.iconSize(), QSize(16, 16));
    const QImage normal = button.icon().pixmap(16, 16, QIcon::Normal).toImage();
    const QImage disabled = button.icon().pixmap(16, 16, QIcon::Disabled).toImage();
    // Pixel (8, 8) is in the middle of a half, away from its edges: green is the left image, gray
    // the right one.
    QCOMPARE(QColor(normal.pixel(8, 8)), QColor(Qt::darkGreen));
    QCOMPARE(QColor(disabled.pixel(8, 8)), QColor(Qt::gray));
}

void TstControls::speedButtonHintAndFocus()
{
    TSpeedButton button;
    button.SetHint(QStringLiteral("Départ"));
    QCOMPARE(button.toolTip(), QStringLiteral("Départ"));
    QCOMPARE(button.accessibleName(), QStringLiteral("Départ"));
    // A click on the button must not take the focus from the field being edited.
    QCOMPARE(button.focusPolicy(), Qt::NoFocus);
}

void TstControls::groupedButtonClicksWhenAlreadyDown()
{
    QWidget parent;
    auto* chrono = new TSpeedButton(&parent);
    auto* minut = new TSpeedButton(&parent);
    chrono->SetGroupIndex(1);
    minut->SetGroupIndex(1);
    chrono->SetDown(true);
    parent.show();
    // Made after SetDown(), so it counts the mouse click alone.
    QSignalSpy clicks(chrono, &QAbstractButton::clicked);
    QTest::mouseClick(chrono, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    QVERIFY(chrono->Down());
    QTest::mouseClick(minut, Qt::LeftButton);
    // Both buttons are in group 1, so pressing one releases the other.
    QVERIFY(minut->Down());
    QVERIFY(!chrono->Down());
    QTest::mouseClick(minut, Qt::LeftButton);
    QVERIFY(minut->Down());  // one of the group stays down
}

void TstControls::gridCells()
{
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.SetCells(0, 0, QStringLiteral("n°"));
    // The column comes first: this is column 2, row 1.
    grid.SetCells(2, 1, QStringLiteral("x"));
    QCOMPARE(grid.Cells(0, 0), QStringLiteral("n°"));
    QCOMPARE(grid.Cells(2, 1), QStringLiteral("x"));
    QCOMPARE(grid.Cells(1, 1), QString());
    // Columns run 0 to 2 and rows 0 to 1 here. A write past either end is dropped and must not
    // enlarge the grid, and a read there gives an empty string.
    grid.SetCells(3, 0, QStringLiteral("outside"));
    grid.SetCells(0, 5, QStringLiteral("outside"));
    QCOMPARE(grid.Cells(3, 0), QString());
    QCOMPARE(grid.ColCount(), 3);
    QCOMPARE(grid.RowCount(), 2);
    // Shrinking and growing again gives empty cells, as a new row should.
    grid.SetRowCount(1);
    grid.SetRowCount(2);
    QCOMPARE(grid.Cells(2, 1), QString());
    // Every row takes the default height, set before or after the rows exist.
    grid.SetDefaultRowHeight(17);
    grid.SetRowCount(40);
    // Row 1 existed when the height was set; row 39 was added afterwards.
    QCOMPARE(grid.rowHeight(1), 17);
    QCOMPARE(grid.rowHeight(39), 17);
}

void TstControls::gridNeverEdits()
{
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetCells(1, 1, QStringLiteral("12"));
    grid.show();
    grid.SetRow(1);
    grid.setFocus();
    // F2, typing and a double click are the usual ways to open an editor in a Qt item view. Had
    // one opened, the 99 and Return would have replaced the 12.
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClicks(&grid, QStringLiteral("99"));
    QTest::keyClick(&grid, Qt::Key_Return);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                       grid.visualItemRect(grid.item(1, 1)).center());
    QCOMPARE(grid.Cells(1, 1), QStringLiteral("12"));
}

void TstControls::gridHeadingsStayInView()
{
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(200);
    grid.SetDefaultRowHeight(20);
    grid.SetCells(0, 0, QStringLiteral("n°"));
    grid.SetCells(1, 0, QStringLiteral("Temps intermédiaire"));
    // 200 rows of 20 pixels need 4000, far more than the 120 given, so reaching row 199 has to
    // scroll row 0's position out of view.
    grid.resize(300, 120);
    grid.show();
    grid.SetRow(199);
    QVERIFY(grid.horizontalHeader()->isVisible());
    QCOMPARE(grid.horizontalHeaderItem(0)->text(), QStringLiteral("n°"));
    QCOMPARE(grid.horizontalHeaderItem(1)->text(), QStringLiteral("Temps intermédiaire"));
    QCOMPARE(grid.horizontalHeader()->height(), 20);
    // With the default fixed row, row 0 is shown by the header and hidden in the body, or the
    // headings would appear twice. Cells() still reads it as row 0.
    QVERIFY(grid.isRowHidden(0));
    QCOMPARE(grid.Cells(1, 0), QStringLiteral("Temps intermédiaire"));
    // The last row is in view, below the headings.
    const QRect last = grid.visualItemRect(grid.item(199, 1));
    QVERIFY(grid.viewport()->rect().contains(last.center()));
    // Without a fixed row, row 0 is an ordinary row again.
    grid.SetFixedRows(0);
    QVERIFY(!grid.horizontalHeader()->isVisible());
    QVERIFY(!grid.isRowHidden(0));
}

// Widgets need a QApplication, which the guiless main does not create.
QTEST_MAIN(TstControls)
#include "tst_controls.moc"
