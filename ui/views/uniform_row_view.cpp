/*
 * Maps rows to pixels and back by arithmetic on values read afresh at each call: the model's row
 * count, the font-based row height and the vertical scroll bar's value, which is the first row
 * shown. scrollTo() changes only that bar; painting geometry, hit testing and selection all follow
 * from it.
 */
#include "ui/views/uniform_row_view.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>

namespace korvex {

UniformRowView::UniformRowView(int rowPadding, QWidget* parent)
    : QAbstractItemView(parent)
    , m_rowPadding(rowPadding) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

int UniformRowView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformRowView::rowHeight() const {
    return fontMetrics().height() + m_rowPadding;
}

int UniformRowView::firstVisibleRow() const {
    return verticalScrollBar()->value();
}

int UniformRowView::wholeRowsShown() const {
    // A row cut off at the bottom does not count: 95 pixels at 20 a row give 4. The minimum of 1
    // keeps page moves advancing in a viewport lower than one row.
    return std::max(1, viewport()->height() / rowHeight());
}

int UniformRowView::verticalOffset() const {
    return firstVisibleRow() * rowHeight();
}

int UniformRowView::rowAtY(int y) const {
    const int rows = rowCount();
    if (rows == 0)
        return -1;
    // Integer division rounds toward zero, so -3 / 20 would name the first visible row itself. A
    // negative y therefore counts as one row above it, which lets a selection reach past the top
    // edge.
    const int row = firstVisibleRow() + (y < 0 ? -1 : y / rowHeight());
    return std::clamp(row, 0, rows - 1);
}

QRect UniformRowView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    const auto [x, width] = columnSpan(index.column());
    // Not clipped to the viewport: with row 10 first and rows of 20 pixels, row 8 stands at y -40.
    return {x, (index.row() - firstVisibleRow()) * rowHeight(), width, rowHeight()};
}

void UniformRowView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    const int row = index.row();
    const int shown = wholeRowsShown();
    int top = firstVisibleRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
        break;
    }
    // The target may lie outside the bar's range, as setValue() bounds it. With 5 rows shown, row
    // 2 at the bottom asks for -2, while ensuring row 17 is visible from row 10 asks for 13, which
    // shows 13 to 17.
    verticalScrollBar()->setValue(top);
}

// Unlike rowAtY(), this does not clamp: a point below the last row or beside the columns gives an
// invalid index.
QModelIndex UniformRowView::indexAt(const QPoint& point) const {
    if (!model() || point.y() < 0)
        return {};
    const int row = firstVisibleRow() + point.y() / rowHeight();
    const int column = columnAt(point.x());
    if (row >= rowCount() || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

QModelIndex UniformRowView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current index the cursor starts just before the first row, so MoveDown lands on
    // row 0; moves that fall outside the rows are clamped at the end.
    const int row = current.isValid() ? current.row() : -1;
    const int column = current.isValid() ? current.column() : 0;
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        next = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - wholeRowsShown();
        break;
    case MovePageDown:
        next = row + wholeRowsShown();
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(std::clamp(next, 0, rows - 1), column, rootIndex());
}

void UniformRowView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int top = rowAtY(rect.normalized().top());
    const int bottom = rowAtY(rect.normalized().bottom());
    // rowAtY() gives -1 only when there are no rows, which includes having no model, so model()
    // may be used below this point.
    if (top < 0)
        return;
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    selectionModel()->select(QItemSelection(model()->index(top, 0, rootIndex()),
                                            model()->index(bottom, lastColumn, rootIndex())),
                             command | QItemSelectionModel::Rows);
}

QRegion UniformRowView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = firstVisibleRow();
    // One row beyond the quotient takes in a row partly shown at the bottom. Clipping each range
    // to these bounds keeps a selection of millions of rows down to one small rectangle per range.
    const int last = first + viewport()->height() / rowHeight() + 1;
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += QRect(0, (top - first) * rowHeight(), viewport()->width(),
                            (bottom - top + 1) * rowHeight());
    }
    return region;
}

void UniformRowView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // Qt tells of the new rows as a table model change; a bridge that passes that on only in
    // later Qt versions (AT-SPI) still passes on a new child: the newest row's first item.
    if (!QAccessible::isActive() || !isVisible() || parent.isValid() || !model())
        return;
    QAccessibleEvent created(this, QAccessible::ObjectCreated);
    // Children are numbered row by row across the columns: with 3 columns, row 4 begins at child
    // 12.
    created.setChild(end * model()->columnCount(rootIndex()));
    QAccessible::updateAccessibility(&created);
}

} // namespace korvex
