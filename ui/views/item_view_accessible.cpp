/*
 * Gives Qt's accessibility layer an interface for two kinds of item view and, below it, interfaces
 * for items and column headers. itemViewFactory() makes the ItemViewAccessible, whose item() and
 * header() build the others on demand and remember them by id. Items and headers store their view
 * and position but no text, so a query reads the model as it stands at that moment. They reach the
 * view's interface by asking Qt for it, not through a stored pointer.
 */
#include "ui/views/item_view_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>

namespace korvex {

namespace {

class ItemViewAccessible;

/// The header of one column of a table, named by the header's text.
class HeaderAccessible : public QAccessibleInterface {
public:
    HeaderAccessible(QAbstractItemView* view, int column)
        : m_view(view)
        , m_column(column) {}

    bool isValid() const override {
        // The QPointer turns null when the view is destroyed, so a header still held then reports
        // itself invalid. The column is checked again on each call, as the model's column count
        // may change.
        return m_view && m_view->model() &&
               m_column < m_view->model()->columnCount(m_view->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* view = parent();
        return view ? view->window() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        QHeaderView* header = isValid() ? m_view->findChild<QHeaderView*>() : nullptr;
        if (!header)
            return {};
        const QPoint topLeft(header->sectionViewportPosition(m_column), 0);
        return {header->viewport()->mapToGlobal(topLeft),
                QSize(header->sectionSize(m_column), header->height())};
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<QAbstractItemView> m_view;
    int m_column;
};

/// One list item (a one-column view) or one table cell, by row and column, with its text.
class ItemAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleTextInterface {
public:
    ItemAccessible(QAbstractItemView* view, int row, int column, bool cell)
        : m_view(view)
        , m_row(row)
        , m_column(column)
        , m_cell(cell) {}

    bool isValid() const override {
        // The item keeps a row number, not a model index, so it turns invalid once the model has
        // too few rows: with 10 rows, row 10 is out of range.
        return m_view && m_view->model() && m_row < m_view->model()->rowCount(m_view->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        // A list item offers its text as Name only, while a cell gives the same text as Name and
        // as Value.
        if (t == QAccessible::Value && !m_cell)
            return {};
        // The text comes from AccessibleTextRole, not DisplayRole, so the model has to answer that
        // role for an item to have a name.
        return index().data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect shown = m_view->visualRect(index());
        if (!shown.isValid())
            return {};
        return {m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }
    QAccessible::Role role() const override {
        return m_cell ? QAccessible::Cell : QAccessible::ListItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.readOnly = true;
        if (!isValid())
            return state;
        state.selected = isSelected();
        const QRect shown = m_view->visualRect(index());
        // Both rectangles are in viewport coordinates, so a row scrolled out of sight does not
        // intersect and counts as invisible and offscreen.
        state.invisible = !shown.intersects(m_view->viewport()->rect());
        state.offscreen = state.invisible;
        state.focusable = true;
        // In a list the row alone decides the focus; in a table the current column has to match
        // too, so one cell of the row is focused.
        state.focused = m_view->hasFocus() && m_view->currentIndex().row() == m_row &&
                        (!m_cell || m_view->currentIndex().column() == m_column);
        return state;
    }
    // The casts matter because each base class has its own address inside the object: a plain
    // `this` turned into void* would be read as the wrong interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface && m_cell)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override {
        return isValid() && m_view->selectionModel() &&
               m_view->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleTextInterface: the text as shown, read only, nothing selected.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Takes the range from startOffset up to but not including endOffset: 2 and 5 of "abcdef" give
    // "cde". mid() cuts off an end past the text; a negative start or a reversed range gives an
    // empty string.
    QString text(int startOffset, int endOffset) const override {
        const QString shown = text(QAccessible::Name);
        if (startOffset < 0 || endOffset < startOffset)
            return {};
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(text(QAccessible::Name).size()); }
    // Places a character by measuring the text before it in the view's font. With the item's left
    // edge at 100, a focus margin of 2 and 20 pixels of text before it, the character starts at
    // 100 + 3 + 20 = 123.
    QRect characterRect(int offset) const override {
        const QString shown = text(QAccessible::Name);
        const QRect place = rect();
        if (offset < 0 || offset >= shown.size() || !place.isValid())
            return {};
        const QFontMetrics metrics = m_view->fontMetrics();
        const int margin = m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        return {place.left() + margin + metrics.horizontalAdvance(shown.left(offset)), place.top(),
                metrics.horizontalAdvance(shown.at(offset)), place.height()};
    }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {
        if (isValid())
            m_view->scrollTo(index());
    }
    // Reports the whole text as a single run without attributes, so a reader stepping from run to
    // run reaches the end at once.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // Needs a live view and model, so callers check isValid() first.
    QModelIndex index() const {
        return m_view->model()->index(m_row, m_column, m_view->rootIndex());
    }

    QPointer<QAbstractItemView> m_view;
    int m_row;
    int m_column;
    bool m_cell;
};

QWindow* ItemAccessible::window() const {
    QAccessibleInterface* view = parent();
    return view ? view->window() : nullptr;
}

/// The view: a List of ListItems when its model has one column, else a Table of Cells (row
/// after row) with the table interface.
class ItemViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ItemViewAccessible(QAbstractItemView* view)
        : QAccessibleWidget(view, QAccessible::List) {}
    // Items and headers have no QObject whose end would remove them from Qt's cache, so they are
    // deleted here by id; otherwise they would outlive the view's interface.
    ~ItemViewAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
        for (const QAccessible::Id id : std::as_const(m_headers))
            QAccessible::deleteAccessibleInterface(id);
    }

    /// The header of `column`, made when first asked for.
    QAccessibleInterface* header(int column) const {
        if (column < 0 || column >= columnCount())
            return nullptr;
        const auto found = m_headers.constFind(column);
        if (found != m_headers.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* created = new HeaderAccessible(view(), column);
        // Qt's cache owns the interface from here on; the hash holds its id, through which later
        // calls get the same object.
        m_headers.insert(column, QAccessible::registerAccessibleInterface(created));
        return created;
    }

    QAccessible::Role role() const override {
        return isTable() ? QAccessible::Table : QAccessible::List;
    }
    int childCount() const override {
        // Multiplied in 64 bits, as rows times columns can pass the int range: 1,000,000,000 rows
        // of 3 columns are reported as INT_MAX, 2,147,483,647.
        const qint64 count = qint64(rowCount()) * columnCount();
        return count > INT_MAX ? INT_MAX : static_cast<int>(count);
    }
    // Children are numbered row after row: with 3 columns, index 7 is row 7 / 3 = 2, column 7 % 3
    // = 1, and indexOfChild() turns that back into 2 * 3 + 1 = 7.
    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        return item(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The header cells have the view as their parent, but are none of its children.
        auto* item = dynamic_cast<const ItemAccessible*>(child);
        if (!item || child->parent() != this)
            return -1;
        return item->rowIndex() * columnCount() + item->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The caller passes screen coordinates, while indexAt() expects viewport ones. A point on
        // empty space gives an invalid index and so no child.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? item(index.row(), index.column()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface && isTable())
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return item(row, column);
    }
    int selectedCellCount() const override {
        return selectionModel() ? int(selectionModel()->selectedIndexes().size()) : 0;
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (selectionModel()) {
            for (const QModelIndex& index : selectionModel()->selectedIndexes())
                cells << item(index.row(), index.column());
        }
        return cells;
    }
    QString columnDescription(int column) const override {
        return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override {
        return model() ? model()->columnCount(view()->rootIndex()) : 0;
    }
    int rowCount() const override { return model() ? model()->rowCount(view()->rootIndex()) : 0; }
    QList<int> selectedColumns() const override { return {}; }
    // The selection model's selectedRows() lists rows with every column selected, so a table row
    // with just some cells selected is left out here, yet those cells count in
    // selectedCellCount().
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (selectionModel()) {
            for (const QModelIndex& index : selectionModel()->selectedRows())
                rows << index.row();
        }
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return selectionModel() && selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    bool selectRow(int row) override {
        if (!selectionModel() || row < 0 || row >= rowCount())
            return false;
        // Select without Clear adds the row to what is selected already, and Rows widens the index
        // in column 0 to the whole row.
        selectionModel()->select(model()->index(row, 0, view()->rootIndex()),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override {
        if (!selectionModel() || row < 0 || row >= rowCount())
            return false;
        selectionModel()->select(model()->index(row, 0, view()->rootIndex()),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    QAbstractItemModel* model() const { return view()->model(); }
    QItemSelectionModel* selectionModel() const { return view()->selectionModel(); }
    bool isTable() const { return columnCount() > 1; }

    QAccessibleInterface* item(int row, int column) const {
        // Row in the upper 32 bits, column in the lower, so two positions cannot share a key: row
        // 2, column 3 gives 2 * 4294967296 + 3 = 8589934595. The unsigned casts keep a sign from
        // spreading into the other half.
        const quint64 key = (quint64(quint32(row)) << 32) | quint32(column);
        const auto found = m_items.constFind(key);
        if (found != m_items.constEnd())
            return QAccessible::accessibleInterface(*found);
        // With 4096 items kept, the next new one triggers the drop but is still made and added, so
        // the hash can grow past the bound until the event loop turns.
        if (m_items.size() >= kKeptItems)
            dropItemsLater();
        auto* created = new ItemAccessible(view(), row, column, isTable());
        m_items.insert(key, QAccessible::registerAccessibleInterface(created));
        return created;
    }

    // Every row announced or visited makes an item; a log that runs for days must not keep
    // them all. Past the bound they are dropped at the next event-loop turn (not now: the
    // caller may still hold the items it was just given) and made again when asked for.
    static constexpr qsizetype kKeptItems = 4096;
    void dropItemsLater() const {
        if (m_dropPending)
            return;
        m_dropPending = true;
        // The queued call carries the id, not a pointer to this: the interface may be deleted
        // before the event loop turns, and then the lookup finds nothing. Qt also discards the
        // call if the view is destroyed first.
        const QAccessible::Id self = QAccessible::uniqueId(const_cast<ItemViewAccessible*>(this));
        QMetaObject::invokeMethod(
            view(),
            [self] {
                if (auto* table =
                        dynamic_cast<ItemViewAccessible*>(QAccessible::accessibleInterface(self)))
                    table->dropItems();
            },
            Qt::QueuedConnection);
    }
    // Resets the flag so that a later overflow can queue another drop. Headers stay, since they
    // take one entry per column, not per row.
    void dropItems() const {
        m_dropPending = false;
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
        m_items.clear();
    }

    mutable QHash<quint64, QAccessible::Id> m_items;
    mutable bool m_dropPending = false;
    mutable QHash<int, QAccessible::Id> m_headers;
};

// Defined after ItemViewAccessible because the cast needs the complete class. It is unchecked and
// relies on the parent being an interface made by itemViewFactory(). A list item has no header
// cells.
QList<QAccessibleInterface*> ItemAccessible::columnHeaderCells() const {
    auto* table = static_cast<ItemViewAccessible*>(parent());
    QAccessibleInterface* header = table && m_cell ? table->header(m_column) : nullptr;
    if (!header)
        return {};
    return {header};
}

// Returning null tells Qt that this factory does not handle the class, so that it can try others.
// The names have to match the classes' meta-object names, namespace included.
QAccessibleInterface* itemViewFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("korvex::EventLogView") &&
        className != QLatin1String("korvex::BusMonitorView"))
        return nullptr;
    auto* view = qobject_cast<QAbstractItemView*>(object);
    return view ? new ItemViewAccessible(view) : nullptr;
}

} // namespace

void installItemViewAccessibility() {
    // The static's initializer runs on the first call only, so later calls do not register the
    // factory a second time.
    static const bool installed = [] {
        QAccessible::installFactory(itemViewFactory);
        return true;
    }();
    (void)installed;
}

} // namespace korvex
