#include "ui/event_log_view.h"

#include "ui/display_text.h"
#include "ui/quiet_scroll_bar.h"

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace korvex {

EventLogView::EventLogView(QWidget* parent)
    : QAbstractItemView(parent)
    , m_rowRepaint(viewport()) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical));

    // The end of a turn: aboutToBlock comes before the loop waits, awake after it has waited
    // and at the start of a processEvents() that does not wait.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &EventLogView::applyPendingScrollRange);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this,
                &EventLogView::applyPendingScrollRange);
    }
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

void EventLogView::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
    option->font = withControlPictures(option->font);
}

void EventLogView::updateGeometries() {
    updateScrollRange();
    QAbstractItemView::updateGeometries();
}

void EventLogView::updateScrollRange() {
    m_scrollRangePending = false;
    QScrollBar* bar = verticalScrollBar();
    const int shown = wholeRowsShown();
    bar->setRange(0, std::max(0, rowCount() - shown));
    bar->setSingleStep(1);
    bar->setPageStep(shown);
}

void EventLogView::applyPendingScrollRange() {
    if (!m_scrollRangePending)
        return;
    m_scrollRangePending = false;
    QScrollBar* bar = verticalScrollBar();
    const int maximum = std::max(0, rowCount() - wholeRowsShown());
    // Rows were only added: the value stays, and while the bar was already needed its range
    // signal would only queue the scroll area's check whether to show it, once per turn.
    // Past that point the signal is left out; the first time the bar is needed it is sent.
    if (bar->maximum() > 0 && maximum >= bar->maximum()) {
        const QSignalBlocker quiet(bar);
        bar->setMaximum(maximum);
    } else {
        updateScrollRange();
    }
}

void EventLogView::scrollContentsBy(int, int) {
    viewport()->update();
}

void EventLogView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // A scroll-bar range change re-lays out the scroll area: do it once per event-loop turn,
    // not once per appended line.
    m_scrollRangePending = true;
    // Only rows that land inside the viewport need painting, and only their own rectangles.
    const int first = firstVisibleRow();
    const int top = std::max(start, first);
    const int bottom = std::min(end, first + viewport()->height() / rowHeight());
    if (top <= bottom)
        m_rowRepaint.request(QRect(0, (top - first) * rowHeight(), viewport()->width(),
                                   (bottom - top + 1) * rowHeight()));
}

void EventLogView::keyPressEvent(QKeyEvent* event) {
    if (event != QKeySequence::Copy) {
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(rows.first().data(Qt::DisplayRole).toString());
    event->accept();
}

} // namespace korvex
