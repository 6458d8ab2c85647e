#pragma once

#include <QAbstractItemView>

#include <utility>

namespace korvex {

/// An item view of rows of one height that keeps no state per row: its geometry follows from
/// the row count and the row height alone, so that a row more costs the same at ten rows as
/// at ten million (Qt's list and table views keep and re-walk per-row positions on every
/// insertion). The vertical scroll bar counts rows. Rows are selected whole; the cursor moves
/// by rows and keeps its column. A subclass places the columns and paints the cells.
class UniformRowView : public QAbstractItemView {
    Q_OBJECT

public:
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    /// Rows that fit in the viewport whole; at least 1.
    int wholeRowsShown() const;
    int firstVisibleRow() const;

protected:
    /// A row is the font's height and `rowPadding` pixels high.
    UniformRowView(int rowPadding, QWidget* parent);

    /// Where `column` stands in the viewport: its x and its width.
    virtual std::pair<int, int> columnSpan(int column) const = 0;
    /// The column at viewport x; -1 when there is none.
    virtual int columnAt(int x) const = 0;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    /// Tells assistive technology of the newest row as a new child, besides the table model
    /// change (RowsInserted) that Qt sends.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

    int rowCount() const;
    int rowHeight() const;
    /// The row under viewport y, clamped to the rows that exist; -1 when there are none.
    int rowAtY(int y) const;

private:
    int m_rowPadding;
};

} // namespace korvex
