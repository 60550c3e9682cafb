#include "platform/gui/stringgrid.h"

#include "platform/gui/accessible.h"

#include <QHeaderView>
#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>
#include <algorithm>

namespace platform {

namespace {

// Fixed cells are headings: drawn on the button face whether or not they hold a text, and
// never shown as selected.
class FixedCellDelegate final : public QStyledItemDelegate {
public:
    explicit FixedCellDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        if (index.column() >= grid_->FixedCols() && index.row() >= grid_->FixedRows()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, option.palette.button());
        QStyleOptionViewItem heading = option;
        heading.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, heading, index);
    }

private:
    TStringGrid* grid_;
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent)
{
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    setItemDelegate(new FixedCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    SetColCount(5);
    SetRowCount(5);
    InstallAccessibleControls();
}

void TStringGrid::SetColCount(int count)
{
    setColumnCount(std::max(0, count));
    SyncHeadings();
}

// Rows get their cells' items only when a text is set, so a long grid costs nothing until
// it is filled.
void TStringGrid::SetRowCount(int count)
{
    setRowCount(std::max(0, count));
    SyncHeadings();
}

void TStringGrid::SetFixedCols(int count)
{
    fixedCols_ = std::max(0, count);
    viewport()->update();
}

void TStringGrid::SetFixedRows(int count)
{
    fixedRows_ = std::clamp(count, 0, 1);  // one heading row is all a grid here needs
    SyncHeadings();
    viewport()->update();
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
    QTableWidgetItem* cell = item(row, col);
    if (!cell && text.isEmpty())
        return;
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setItem(row, col, cell);
    }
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
            heading->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setHorizontalHeaderItem(c, heading);
        }
        heading->setText(Cells(c, 0));
    }
}

void TStringGrid::SetColWidths(int col, int width) { setColumnWidth(col, std::max(0, width)); }

// As the view measures a cell for its contents: the style's size for an item with this text.
int TStringGrid::CellWidthFor(const QString& text) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    return size.width() + (showGrid() ? 1 : 0);
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    defaultRowHeight_ = std::max(1, height);
    // Rows never sized one by one follow the default.
    verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    horizontalHeader()->setFixedHeight(defaultRowHeight_);
}

void TStringGrid::SetRow(int row)
{
    if (row < fixedRows_ || row >= rowCount())
        return;
    const int col = std::clamp(fixedCols_, 0, std::max(0, columnCount() - 1));
    setCurrentCell(row, col);
    scrollTo(model()->index(row, col), QAbstractItemView::EnsureVisible);
}

void TStringGrid::updateGeometries()
{
    if (!isVisible()) {
        geometriesPending_ = true;
        return;
    }
    geometriesPending_ = false;
    QTableWidget::updateGeometries();
}

void TStringGrid::showEvent(QShowEvent* event)
{
    if (geometriesPending_)
        updateGeometries();
    QTableWidget::showEvent(event);
}

}  // namespace platform
