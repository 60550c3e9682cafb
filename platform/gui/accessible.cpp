/*
 * Presents a button, a string grid and an alert to assistive technology through Qt's accessibility
 * interfaces. Factory, registered once with Qt, picks the interface for an object by its class
 * name. The button and alert interfaces read their object whenever they are asked; the grid's
 * interface also makes a cell object the first time a place is asked for and keeps its id until it
 * is destroyed itself. The alert speaks up on its own: Raise and Withdraw change its state first,
 * then send the events that bring a client to read it.
 */
#include "platform/gui/accessible.h"

#include "platform/gui/speedbutton.h"
#include "platform/gui/stringgrid.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QWindow>

namespace platform {
namespace {

// --- the speed button -------------------------------------------------------------------

class AccessibleSpeedButton final : public QAccessibleWidget {
public:
    explicit AccessibleSpeedButton(TSpeedButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    TSpeedButton* Button() const { return static_cast<TSpeedButton*>(widget()); }

    QAccessible::Role role() const override
    {
        // Decided at each call, since the group can change after the interface was made. state()
        // makes the same test, so a radio button is also checkable.
        return Button()->GroupIndex() != 0 ? QAccessible::RadioButton : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (Button()->GroupIndex() != 0) {
            s.checkable = true;
            s.checked = Button()->Down();
        }
        // Down() is the lasting choice within a group, reported above as checked; isDown() is the
        // press of the moment, which a button outside a group has too.
        s.pressed = Button()->isDown();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        TSpeedButton* b = Button();
        switch (t) {
        case QAccessible::Name:
            // A name set explicitly wins, then the caption without its mnemonic marks ("&Open" is
            // read as "Open"), then the hint when there is no caption.
            if (!b->accessibleName().isEmpty())
                return b->accessibleName();
            return b->text().isEmpty() ? b->Hint() : QString(b->text()).remove(u'&');
        case QAccessible::Description:
            // The hint is the description only when none was set and the name is not that same
            // hint, so that it is not read twice. Caption "Open" with hint "Open a file" gives the
            // hint here; with no caption the hint is already the name, and the description stays
            // empty.
            return b->accessibleDescription().isEmpty() && b->Hint() != text(QAccessible::Name)
                       ? b->Hint()
                       : b->accessibleDescription();
        case QAccessible::Accelerator:
            return b->AccessibleKey().toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // Listed while disabled too, so that its key is known; pressing it then does nothing.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && Button()->isEnabled())
            Button()->click();
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        const QString key = text(QAccessible::Accelerator);
        return action == pressAction() && !key.isEmpty() ? QStringList{key} : QStringList();
    }
};

// --- the string grid --------------------------------------------------------------------

class AccessibleGrid;

// A place of the grid as Qt numbers the children of a table: `row` a row of the model or -1
// for the header row, `col` a column or -1 for the row header column (the grid hides it).
class GridCell final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCell(TStringGrid* grid, int row, int col) : grid_(grid), row_(row), col_(col) {}

    // The header row shows the fixed row's texts.
    bool Heading() const { return row_ < 0 && col_ >= 0; }
    // A cell of the filled rows, the table's own.
    bool Data() const { return grid_ && row_ >= grid_->FixedRows() && col_ >= 0; }

    bool isValid() const override
    {
        // Compared with the grid's present size: a cell that a client still holds turns invalid
        // when the grid shrinks past it or is destroyed.
        return grid_ && row_ < grid_->RowCount() && col_ < grid_->ColCount();
    }
    // A cell has no QObject behind it, so Qt cannot tie its life to one; AccessibleGrid deletes
    // its cells by id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !grid_ || col_ < 0)
            return {};
        // A heading has row -1, which is no row of the grid, so its text comes from row 0.
        return grid_->Cells(col_, Heading() ? 0 : row_).trimmed();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        // The row header column, its corner and the fixed row get an empty rectangle. state()
        // turns that into invisible, and childAt then passes over them.
        if (!grid_ || col_ < 0 || (!Heading() && !Data()))
            return {};
        // The two positions are relative to different widgets, the header and the grid's viewport,
        // so each is mapped to the screen through its own.
        if (Heading()) {
            const QHeaderView* h = grid_->horizontalHeader();
            return QRect(h->mapToGlobal(QPoint(h->sectionViewportPosition(col_), 0)),
                         QSize(h->sectionSize(col_), h->height()));
        }
        const QRect r = grid_->visualRect(grid_->model()->index(row_, col_));
        return QRect(grid_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override
    {
        if (Heading())
            return QAccessible::ColumnHeader;
        return col_ < 0 ? QAccessible::RowHeader : QAccessible::Cell;
    }
    // What the grid hides (the row header column, the fixed row the header repeats) is there
    // only so that Qt's own numbering of the cells holds, and says it is not shown.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!grid_ || !grid_->isVisible() || rect().isEmpty())
            s.invisible = true;
        if (Data()) {
            s.selectable = true;
            s.selected = isSelected();
            s.focused =
                grid_->hasFocus() && grid_->currentRow() == row_ && grid_->currentColumn() == col_;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The caller gets a void pointer and casts it back to the table cell interface. With two
        // base classes the addresses differ, so the cast must be made here, before the type is
        // lost.
        return t == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override
    {
        return Data() && grid_->selectionModel()->isSelected(grid_->model()->index(row_, col_));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return col_; }
    // Counted from the first row below the fixed ones, the reverse of cellAt: with one fixed row,
    // grid row 3 is table row 2. Headings and hidden places answer -1.
    int rowIndex() const override { return Data() ? row_ - grid_->FixedRows() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int Row() const { return row_; }
    int Col() const { return col_; }

private:
    // Becomes null when the grid is destroyed, which is why the methods test it before use.
    QPointer<TStringGrid> grid_;
    int row_, col_;
};

// Children as Qt numbers them for a table view, header row and row header column included,
// so that the view's own events (a cell focused, selected) name the right cell; but only
// down to the last filled row.
class AccessibleGrid final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit AccessibleGrid(TStringGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~AccessibleGrid() override
    {
        // Registration gave the cells to Qt's cache, which would keep them after the grid's
        // interface is gone; deleting by id removes both the entry and the object.
        for (QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
    }

    TStringGrid* Grid() const { return static_cast<TStringGrid*>(widget()); }

    QAccessibleInterface* Cell(int row, int col) const
    {
        if (row < -1 || col < -1 || row >= Grid()->RowCount() || col >= Grid()->ColCount())
            return nullptr;
        // One number for each place, shifted by one so that -1 fits: row 2, column 3 gives 3 in
        // the upper half and 4 in the lower, and the corner gives 0.
        const quint64 key = (quint64(quint32(row + 1)) << 32) | quint32(col + 1);
        const auto found = cells_.constFind(key);
        if (found != cells_.constEnd())
            return QAccessible::accessibleInterface(*found);
        QAccessibleInterface* cell = new GridCell(Grid(), row, col);
        // Kept by id so that asking again for a place yields the same object, as clients compare
        // and hold on to them.
        cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Children in one row: the columns and the row header before them.
    int Stride() const { return Grid()->ColCount() + 1; }
    // The header row, the fixed rows and the filled rows. With 3 columns, 1 fixed row and 2 filled
    // ones that is (1 + 1 + 2) * 4 = 16.
    int childCount() const override { return (1 + Grid()->FixedRows() + rowCount()) * Stride(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // With 3 columns the stride is 4: index 0 is the corner (-1, -1), index 3 the heading of
        // column 2, and index 5 row 0, column 0. indexOfChild must stay the exact inverse: (0 + 1)
        // * 4 + 0 + 1 = 5.
        return Cell(index / Stride() - 1, index % Stride() - 1);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QAccessibleTableCellInterface* cell =
            child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
        // The cast below relies on this test: what names this grid as its table was made by Cell,
        // and so is a GridCell.
        if (!cell || cell->table() != this)
            return -1;
        const auto* place = static_cast<const GridCell*>(child);
        return (place->Row() + 1) * Stride() + place->Col() + 1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Takes screen coordinates, as rect() answers them. The search goes in child order and
        // makes the cells it passes that do not exist yet.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i);
                c && !c->state().invisible && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

    // The filled rows: below the fixed row, down to the last that holds a text.
    int rowCount() const override
    {
        const TStringGrid* g = Grid();
        // Searched from the bottom, so blank rows between filled ones count. With one fixed row
        // and the last text in row 5 the answer is 5; a grid without texts has 0 rows.
        for (int row = g->RowCount() - 1; row >= g->FixedRows(); --row)
            for (int col = 0; col < g->ColCount(); ++col)
                if (!g->Cells(col, row).isEmpty())
                    return row - g->FixedRows() + 1;
        return 0;
    }
    int columnCount() const override { return Grid()->ColCount(); }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // Table row 0 is the first row below the fixed ones. Rows past the last filled one give
        // null, though the grid itself may have more.
        return row >= 0 && row < rowCount() ? Cell(row + Grid()->FixedRows(), column) : nullptr;
    }
    QAccessibleInterface* Heading(int column) const
    {
        return Grid()->FixedRows() > 0 ? Cell(-1, column) : nullptr;
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override
    {
        return Grid()->FixedRows() > 0 ? Grid()->Cells(column, 0).trimmed() : QString();
    }
    QString rowDescription(int) const override { return {}; }

    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const int rows = rowCount();
        // The selection may reach into the fixed row or the blank rows at the end, which are no
        // part of the table as rowCount tells it.
        for (const QModelIndex& i : Grid()->selectionModel()->selectedIndexes())
            if (i.row() >= Grid()->FixedRows() && i.row() - Grid()->FixedRows() < rows)
                cells << Cell(i.row(), i.column());
        return cells;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The cells read the grid when asked: nothing is kept that a change could leave stale.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // Mutable because cells are made on demand inside const queries.
    mutable QHash<quint64, QAccessible::Id> cells_;
};

// Defined down here because it needs the complete AccessibleGrid. The cast relies on Factory
// answering a TStringGrid with that class.
QList<QAccessibleInterface*> GridCell::columnHeaderCells() const
{
    if (!Data())
        return {};
    auto* table = static_cast<AccessibleGrid*>(
        QAccessible::queryAccessibleInterface(grid_.data())->tableInterface());
    QAccessibleInterface* heading = table->Heading(col_);
    return heading ? QList<QAccessibleInterface*>{heading} : QList<QAccessibleInterface*>{};
}

// --- the alert --------------------------------------------------------------------------

class AccessibleAlertObject final : public QAccessibleObject {
public:
    explicit AccessibleAlertObject(AccessibleAlert* alert) : QAccessibleObject(alert) {}
    AccessibleAlert* Alert() const { return static_cast<AccessibleAlert*>(object()); }

    QWindow* window() const override
    {
        return Alert()->Window() ? Alert()->Window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return Alert()->Window() ? QAccessible::queryAccessibleInterface(Alert()->Window())
                                 : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QRect rect() const override
    {
        QWidget* w = Alert()->Window();
        return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? Alert()->Text() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // The alert object exists all the time; between Withdraw and the next Raise it is only
        // reported as invisible.
        s.invisible = !Alert()->Raised();
        return s;
    }
};

// Qt passes the meta-object's class name, namespace included. Renaming one of these classes means
// changing its string here, or Qt falls back to what it knows of the base class. Null leaves the
// object to others.
QAccessibleInterface* Factory(const QString& classname, QObject* object)
{
    if (classname == QLatin1String("platform::TSpeedButton"))
        return new AccessibleSpeedButton(static_cast<TSpeedButton*>(object));
    if (classname == QLatin1String("platform::TStringGrid"))
        return new AccessibleGrid(static_cast<TStringGrid*>(object));
    if (classname == QLatin1String("platform::AccessibleAlert"))
        return new AccessibleAlertObject(static_cast<AccessibleAlert*>(object));
    return nullptr;
}

void Tell(QObject* object, QAccessible::Event type)
{
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void InstallAccessibleControls()
{
    // A static initialiser runs once however often this is called, so each control may call it
    // without registering the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

// The factory must be in place before the first event, or Qt would find no interface for this
// object, which is not a widget.
AccessibleAlert::AccessibleAlert(QWidget* window) : QObject(window) { InstallAccessibleControls(); }

AccessibleAlert::~AccessibleAlert() = default;

// The constructor makes the window the parent, so the cast holds as long as nobody gives the alert
// a parent that is no widget. Null without a window, which the interface allows for.
QWidget* AccessibleAlert::Window() const { return static_cast<QWidget*>(parent()); }

void AccessibleAlert::Raise(const QString& text)
{
    // Text and flag are set before any event goes out, because a client may ask for name and state
    // while it handles one. Raising an alert that is already up sends all three events again, so a
    // new text is announced too.
    text_ = text;
    raised_ = true;
    Tell(this, QAccessible::NameChanged);
    Tell(this, QAccessible::ObjectShow);
    Tell(this, QAccessible::Alert);
}

void AccessibleAlert::Withdraw()
{
    // Clears the flag and tells whether it was set: a second Withdraw, or one without a Raise,
    // sends nothing.
    if (!std::exchange(raised_, false))
        return;
    Tell(this, QAccessible::ObjectHide);
}

}  // namespace platform
