/*
 * Lists the available drives in a combo box, keeping each letter as its row's item data and the
 * selected one in drive_. A user's pick and SetDrive both end in Chosen, which compares the row
 * with drive_ to decide whether OnChange is raised. BuildList settles drive_ by itself and raises
 * nothing.
 */
#include "platform/gui/drivecombo.h"

#include "platform/dos/drives.h"

#include <QDir>

namespace platform {

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    drive_ = dos::CurrentDrive();
    BuildList();
    connect(this, &QComboBox::activated, this, &TDriveComboBox::Chosen);
}

QString TDriveComboBox::ItemText(QChar drive) const
{
    const QChar letter = case_ == TTextCase::tcUpperCase ? drive.toUpper() : drive.toLower();
    // The directory stands where DOS showed the volume name.
    const QString dir = QDir::toNativeSeparators(dos::CurrentDriveTable().value(drive));
    // Both arguments go in with one pass, so a directory name that itself contains "%1" is left as
    // it is.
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
    // The drive has gone from the table: index -1 leaves the box with nothing selected.
    if (index < 0)
        drive_ = QChar();
    setCurrentIndex(index);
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
    for (int i = 0; i < count(); ++i)
        setItemText(i, ItemText(itemData(i).toString().at(0)));
}

void TDriveComboBox::Chosen(int index)
{
    if (index < 0 || index >= count())
        return;
    const QChar drive = itemData(index).toString().at(0);
    // After a user's pick the box already stands on this row; SetDrive comes here with the box
    // still on the old one.
    if (currentIndex() != index) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
    }
    if (drive == drive_)
        return;
    drive_ = drive;
    emit OnChange();
}

}  // namespace platform
