#include "event_log_view.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace korvex {

EventLogView::EventLogView(QWidget* parent)
    : QAbstractItemView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

int EventLogView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int EventLogView::firstVisibleRow() const {
    return verticalScrollBar()->value();
}

int EventLogView::rowHeight() const {
    return fontMetrics().height() + 2;
}

int EventLogView::wholeRowsShown() const {
    return std::max(1, viewport()->height() / rowHeight());
}

int EventLogView::verticalOffset() const {
    return firstVisibleRow() * rowHeight();
}

int EventLogView::rowAtY(int y) const {
    const int rows = rowCount();
    if (rows == 0)
        return -1;
    const int row = firstVisibleRow() + (y < 0 ? -1 : y / rowHeight());
    return std::clamp(row, 0, rows - 1);
}

QRect EventLogView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    return {0, (index.row() - firstVisibleRow()) * rowHeight(), viewport()->width(), rowHeight()};
}

void EventLogView::scrollTo(const QModelIndex& index, ScrollHint hint) {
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
    verticalScrollBar()->setValue(top);
}

QModelIndex EventLogView::indexAt(const QPoint& point) const {
    if (!model() || point.y() < 0)
        return {};
    const int row = firstVisibleRow() + point.y() / rowHeight();
    if (row >= rowCount())
        return {};
    return model()->index(row, 0, rootIndex());
}

QModelIndex EventLogView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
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
    return model()->index(std::clamp(next, 0, rows - 1), 0, rootIndex());
}

void EventLogView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int top = rowAtY(rect.normalized().top());
    const int bottom = rowAtY(rect.normalized().bottom());
    if (top < 0)
        return;
    selectionModel()->select(
        QItemSelection(model()->index(top, 0, rootIndex()), model()->index(bottom, 0, rootIndex())),
        command);
}

QRegion EventLogView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = firstVisibleRow();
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

void EventLogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int rows = rowCount();
    if (rows == 0)
        return;
    const int first = rowAtY(event->rect().top());
    const int last = rowAtY(event->rect().bottom());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QStyleOptionViewItem rowOption = option;
        rowOption.rect = visualRect(index);
        if (selectionModel() && selectionModel()->isSelected(index))
            rowOption.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            rowOption.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, rowOption, index);
    }
}

void EventLogView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

void EventLogView::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometries();
}

void EventLogView::updateGeometries() {
    updateScrollRange();
    QAbstractItemView::updateGeometries();
}

void EventLogView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int shown = wholeRowsShown();
    bar->setRange(0, std::max(0, rowCount() - shown));
    bar->setSingleStep(1);
    bar->setPageStep(shown);
}

void EventLogView::scrollContentsBy(int, int) {
    viewport()->update();
}

void EventLogView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // A scroll-bar range change re-lays out the scroll area: do it once per event-loop turn,
    // not once per appended line.
    if (!m_scrollRangePending) {
        m_scrollRangePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_scrollRangePending = false;
                updateScrollRange();
            },
            Qt::QueuedConnection);
    }
    // Only rows that land inside the viewport need painting; the view itself stays put.
    if (start <= firstVisibleRow() + wholeRowsShown())
        viewport()->update();
}

} // namespace korvex
