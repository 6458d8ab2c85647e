#pragma once

#include "ui/frame_repaint.h"

#include <QAbstractItemView>

namespace korvex {

/// The view of `List1`: one model row per line, every row one text line high, as wide as the
/// view, so it reads as a list box. It keeps no state per row: its geometry follows from the
/// row count and the row height alone, so appending a row costs the same at ten lines as at
/// ten million (Qt's list and table views keep and re-walk per-row positions on every
/// insertion). The vertical scroll bar counts rows; long lines are elided, not scrolled.
///
/// Appending repaints only what changes, at most once per frame: the rows that land inside
/// the viewport, and the scroll bar when its slider moves. The scroll bar's range follows the
/// rows once per turn of the event loop, without a queued call of its own. Ctrl+C copies the
/// selected row's text as shown; a row's tooltip shows its whole line.
class EventLogView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit EventLogView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void keyPressEvent(QKeyEvent* event) override;
    /// The view's font with the control pictures' fallback (display_text.h).
    void initViewItemOption(QStyleOptionViewItem* option) const override;

private:
    /// Fits the scroll bar to the row count and the rows shown.
    void updateScrollRange();
    /// The range update that appends left for the end of the event-loop turn.
    void applyPendingScrollRange();
    int rowCount() const;
    int rowHeight() const;
    int firstVisibleRow() const;
    /// Rows that fit in the viewport whole; at least 1.
    int wholeRowsShown() const;
    /// The row under viewport y, clamped to the rows that exist; -1 when there are none.
    int rowAtY(int y) const;

    bool m_scrollRangePending = false;
    /// The viewport's repaints for appended rows.
    FrameRepaint m_rowRepaint;
};

} // namespace korvex
