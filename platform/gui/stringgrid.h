// A string grid: cells addressed by column and row, fixed rows and columns drawn as
// headings (silver, 3-D), grid lines, no editing, no resizing by the user. At most one fixed
// row, which stays in view when the rows scroll.
#pragma once

#include <QTableWidget>

namespace platform {

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int ColCount() const { return columnCount(); }
    void SetColCount(int count);
    int RowCount() const { return rowCount(); }
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);

    // An empty string for a cell outside the grid or never set.
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);

    void SetColWidths(int col, int width);
    int ColWidths(int col) const { return columnWidth(col); }
    // The narrowest column that shows `text` whole in a cell, with the grid's font, margins
    // and grid line: in a narrower one the cell cuts it short with "…".
    int CellWidthFor(const QString& text) const;
    void SetDefaultRowHeight(int height);
    int DefaultRowHeight() const { return defaultRowHeight_; }

    // The current row; setting it scrolls it into view.
    int Row() const { return currentRow(); }
    void SetRow(int row);

protected:
    // Hidden, the grid places its headings and scroll bars when it is shown: they are
    // measured in the grid's font, which its picture needs only then.
    void updateGeometries() override;
    void showEvent(QShowEvent* event) override;

private:
    void SyncHeadings();
    bool geometriesPending_ = false;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultRowHeight_ = 24;
};

}  // namespace platform
