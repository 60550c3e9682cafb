/*
 * Keeps a combo box in step with the drive table: each item's text is the letter and directory,
 * its data the bare letter. User picks and SetDrive both end in Chosen, which alone raises
 * OnChange, while BuildList changes the selection silently. Painting shortens only the drawn text,
 * so items and tool tip stay whole.
 */
#include "platform/gui/drivecombo.h"

#include "platform/dos/drives.h"

#include <QAbstractItemView>
#include <QDir>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace platform {

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    drive_ = dos::CurrentDrive();
    BuildList();
    connect(this, &QComboBox::activated, this, &TDriveComboBox::Chosen);
}

QString TDriveComboBox::ShownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label inside the field with a margin of its own.
    constexpr int kLabelMargin = 4;
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, field.width() - kLabelMargin);
}

void TDriveComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TDriveComboBox::showPopup()
{
    // The list's own margins and a scroll bar's room.
    constexpr int kListMargins = 24;
    // Starts from the box's own width, so the list is never asked to be narrower; the minimum must
    // be set before the base class lays the popup out.
    int width = this->width();
    for (int i = 0; i < count(); ++i)
        width = std::max(width, fontMetrics().horizontalAdvance(itemText(i)) + kListMargins);
    view()->setMinimumWidth(width);
    QComboBox::showPopup();
}

QString TDriveComboBox::ItemText(QChar drive) const
{
    // Only the shown letter changes case; the table is looked up with `drive` as given.
    const QChar letter = case_ == TTextCase::tcUpperCase ? drive.toUpper() : drive.toLower();
    // The directory stands where DOS showed the volume name.
    const QString dir = QDir::toNativeSeparators(dos::CurrentDriveTable().value(drive));
    return QStringLiteral("%1: [%2]").arg(letter, dir);
}

void TDriveComboBox::BuildList()
{
    const QSignalBlocker quiet(this);
    clear();
    const QList<QChar> drives = dos::AvailableDrives();
    for (const QChar d : drives)
        addItem(ItemText(d), QVariant(QString(d)));
    // A drive the user neither chose nor started from is never chosen for them.
    const int index = findData(QVariant(QString(drive_)));
    // A drive gone from the table leaves index -1, hence no selection and a null drive_, without
    // OnChange.
    if (index < 0)
        drive_ = QChar();
    setCurrentIndex(index);
    setToolTip(currentText());
}

bool TDriveComboBox::SetDrive(QChar drive)
{
    const int index = findData(QVariant(QString(drive.toUpper())));
    if (index < 0)
        return false;
    Chosen(index);
    return true;
}

void TDriveComboBox::SetTextCase(TTextCase textCase)
{
    case_ = textCase;
    // The letter comes from the item data, which the text's case never touches.
    for (int i = 0; i < count(); ++i)
        setItemText(i, ItemText(itemData(i).toString().at(0)));
    setToolTip(currentText());
}

void TDriveComboBox::Chosen(int index)
{
    if (index < 0 || index >= count())
        return;
    const QChar drive = itemData(index).toString().at(0);
    // True when coming from SetDrive; after a user's pick the box has already moved.
    if (currentIndex() != index) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
    }
    setToolTip(currentText());
    if (drive == drive_)
        return;
    // Stored before the signal, so a handler calling Drive() gets the new letter.
    drive_ = drive;
    emit OnChange();
}

}  // namespace platform
