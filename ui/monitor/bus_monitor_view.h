#pragma once

#include "ui/views/uniform_row_view.h"

#include <utility>

class QHeaderView;

namespace korvex {
class QuietScrollBar;
}

namespace korvex {

/// The bus monitor's table: rows of uniform height under a header of resizable columns, built
/// like `List1`'s view: it keeps no state per row, so its cost does not grow with the rows.
/// Rows are selected whole. While it follows the newest row (the default) every append keeps
/// the last row in view; scrolling up stops that, and says so.
class BusMonitorView : public UniformRowView {
    Q_OBJECT

public:
    explicit BusMonitorView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QHeaderView* header() const { return m_header; }

    bool followsNewest() const { return m_follow; }
    /// Turning it on scrolls to the last row at once.
    void setFollowNewest(bool follow);

signals:
    void followNewestChanged(bool follow);

protected:
    std::pair<int, int> columnSpan(int column) const override;
    int columnAt(int x) const override;
    int horizontalOffset() const override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    /// Fits both scroll bars to the rows and columns; keeps the last row in view when
    /// following.
    void updateScrollRanges();
    void onVerticalValue(int value);

    QHeaderView* m_header = nullptr;
    QuietScrollBar* m_vertical = nullptr;
    bool m_follow = true;
    /// Set while the view itself moves the scroll bar, which is not the operator scrolling.
    bool m_moving = false;
    int m_lastValue = 0;
    /// Whether the vertical and the horizontal bar were needed at the last layout.
    std::pair<bool, bool> m_barsNeeded{false, false};
};

} // namespace korvex
