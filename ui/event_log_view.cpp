#include "ui/event_log_view.h"

#include "ui/display_text.h"
#include "ui/views/quiet_scroll_bar.h"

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
    : UniformRowView(2, parent)
    , m_rowRepaint(viewport()) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

std::pair<int, int> EventLogView::columnSpan(int) const {
    return {0, viewport()->width()};
}

int EventLogView::columnAt(int) const {
    return 0;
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
    UniformRowView::resizeEvent(event);
    updateGeometries();
}

void EventLogView::changeEvent(QEvent* event) {
    UniformRowView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometries();
}

void EventLogView::initViewItemOption(QStyleOptionViewItem* option) const {
    UniformRowView::initViewItemOption(option);
    option->font = withControlPictures(option->font);
}

void EventLogView::updateGeometries() {
    updateScrollRange();
    UniformRowView::updateGeometries();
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
    UniformRowView::rowsInserted(parent, start, end);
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
        UniformRowView::keyPressEvent(event);
        return;
    }
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(rows.first().data(Qt::DisplayRole).toString());
    event->accept();
}

} // namespace korvex
