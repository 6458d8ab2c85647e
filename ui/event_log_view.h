#pragma once

#include "ui/views/frame_repaint.h"
#include "ui/views/uniform_row_view.h"

namespace korvex {

/// The view of `List1`: one model row per line, every row one text line high, as wide as the
/// view, so it reads as a list box (a UniformRowView: no state per row). Long lines are
/// elided, not scrolled.
///
/// Appending repaints only what changes, at most once per frame: the rows that land inside
/// the viewport, and the scroll bar when its slider moves. The scroll bar's range follows the
/// rows once per turn of the event loop, without a queued call of its own. Ctrl+C copies the
/// selected row's text as shown; a row's tooltip shows its whole line.
class EventLogView : public UniformRowView {
    Q_OBJECT

public:
    explicit EventLogView(QWidget* parent = nullptr);

protected:
    std::pair<int, int> columnSpan(int column) const override;
    int columnAt(int x) const override;
    int horizontalOffset() const override { return 0; }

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

    bool m_scrollRangePending = false;
    /// The viewport's repaints for appended rows.
    FrameRepaint m_rowRepaint;
};

} // namespace korvex
