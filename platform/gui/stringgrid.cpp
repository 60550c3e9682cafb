#include "platform/gui/stringgrid.h"

#include <QHeaderView>
#include <QTableWidgetItem>
#include <algorithm>

namespace platform {

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent)
{
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    SetColCount(5);
    SetRowCount(5);
}

void TStringGrid::SetColCount(int count)
{
    const int old = columnCount();
    setColumnCount(std::max(0, count));
    for (int c = old; c < columnCount(); ++c)
        for (int r = 0; r < rowCount(); ++r)
            StyleCell(c, r);
    SyncHeadings();
}

void TStringGrid::SetRowCount(int count)
{
    const int old = rowCount();
    setRowCount(std::max(0, count));
    for (int r = old; r < rowCount(); ++r) {
        setRowHeight(r, defaultRowHeight_);
        for (int c = 0; c < columnCount(); ++c)
            StyleCell(c, r);
    }
    SyncHeadings();
}

void TStringGrid::SetFixedCols(int count)
{
    fixedCols_ = std::max(0, count);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            StyleCell(c, r);
}

void TStringGrid::SetFixedRows(int count)
{
    fixedRows_ = std::clamp(count, 0, 1);  // one heading row is all a grid here needs
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            StyleCell(c, r);
    SyncHeadings();
}

QString TStringGrid::Cells(int col, int row) const
{
    const QTableWidgetItem* cell = item(row, col);
    return cell ? cell->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        return;
    if (QTableWidgetItem* cell = item(row, col))
        cell->setText(text);
    if (row == 0)
        SyncHeadings();
}

// A fixed row stays in view while the rows scroll: row 0 is shown by the header, which
// repeats its cells, and the row itself is hidden.
void TStringGrid::SyncHeadings()
{
    const bool headed = fixedRows_ > 0 && rowCount() > 0;
    horizontalHeader()->setVisible(headed);
    if (rowCount() > 0)
        setRowHidden(0, headed);
    if (!headed)
        return;
    for (int c = 0; c < columnCount(); ++c) {
        QTableWidgetItem* heading = horizontalHeaderItem(c);
        if (!heading) {
            heading = new QTableWidgetItem;
            setHorizontalHeaderItem(c, heading);
        }
        heading->setText(Cells(c, 0));
        heading->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void TStringGrid::SetColWidths(int col, int width) { setColumnWidth(col, std::max(0, width)); }

void TStringGrid::SetDefaultRowHeight(int height)
{
    defaultRowHeight_ = std::max(1, height);
    verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    horizontalHeader()->setFixedHeight(defaultRowHeight_);
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, defaultRowHeight_);
}

void TStringGrid::SetRow(int row)
{
    if (row < fixedRows_ || row >= rowCount())
        return;
    const int col = std::min(fixedCols_, columnCount() - 1);
    setCurrentCell(row, std::max(0, col));
    scrollToItem(item(row, std::max(0, col)), QAbstractItemView::EnsureVisible);
}

// Every cell has an item, so Cells and SetCells never create one; fixed cells are headings:
// not selectable, drawn in the button face with a raised look.
void TStringGrid::StyleCell(int col, int row)
{
    QTableWidgetItem* cell = item(row, col);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, col, cell);
    }
    const bool fixed = col < fixedCols_ || row < fixedRows_;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!fixed)
        flags |= Qt::ItemIsSelectable;
    cell->setFlags(flags);
    cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (fixed)
        cell->setBackground(palette().button());
    else
        cell->setData(Qt::BackgroundRole, QVariant());
}

}  // namespace platform
