#include "ui/monitor/bus_monitor_view.h"

#include "ui/views/quiet_scroll_bar.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace korvex {

BusMonitorView::BusMonitorView(QWidget* parent)
    : UniformRowView(4, parent)
    , m_header(new QHeaderView(Qt::Horizontal, this))
    , m_vertical(new QuietScrollBar(Qt::Vertical, this)) {
    setVerticalScrollBar(m_vertical);
    setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal, this));
    // On every range change the scroll area would lay out its children again a turn later,
    // raising and so repainting both scroll bars; the view lays them out itself, only when
    // whether a bar is needed changes (updateScrollRanges).
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_header->setObjectName(QStringLiteral("busMonitorHeader"));
    m_header->setSectionsClickable(false);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(true);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateScrollRanges();
        viewport()->update();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BusMonitorView::onVerticalValue);
}

void BusMonitorView::setModel(QAbstractItemModel* model) {
    UniformRowView::setModel(model);
    m_header->setModel(model);
    updateGeometries();
}

int BusMonitorView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

void BusMonitorView::setFollowNewest(bool follow) {
    if (follow == m_follow)
        return;
    m_follow = follow;
    if (m_follow)
        updateScrollRanges();
    emit followNewestChanged(m_follow);
}

void BusMonitorView::onVerticalValue(int value) {
    // Appending never moves the bar up; only the operator does.
    if (!m_moving && value < m_lastValue)
        setFollowNewest(false);
    m_lastValue = value;
    viewport()->update();
}

std::pair<int, int> BusMonitorView::columnSpan(int column) const {
    return {m_header->sectionViewportPosition(column), m_header->sectionSize(column)};
}

int BusMonitorView::columnAt(int x) const {
    return m_header->logicalIndexAt(x);
}

void BusMonitorView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int rows = rowCount();
    if (rows == 0 || !model())
        return;
    // The cells are drawn here, one line of text each, elided at the right: the item
    // delegate's general text layout costs several times as much per cell, and a following
    // table repaints every row in view each frame.
    const int first = rowAtY(event->rect().top());
    const int last = rowAtY(event->rect().bottom());
    const int columns = model()->columnCount(rootIndex());
    const QFontMetrics metrics = fontMetrics();
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QPalette& colours = palette();
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QRect line(0, (row - firstVisibleRow()) * rowHeight(), viewport()->width(),
                         rowHeight());
        const bool selected = selectionModel() && selectionModel()->isRowSelected(row, rootIndex());
        if (selected)
            painter.fillRect(line, colours.brush(QPalette::Highlight));
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            const QRect cell = visualRect(index).adjusted(margin, 0, -margin, 0);
            if (cell.width() <= 0 || !cell.intersects(event->rect()))
                continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            const int alignment = index.data(Qt::TextAlignmentRole).toInt();
            painter.drawText(cell, alignment | Qt::TextSingleLine,
                             metrics.elidedText(text, Qt::ElideRight, cell.width()));
        }
        if (row == current.row() && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = line;
            focus.backgroundColor = colours.color(selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void BusMonitorView::resizeEvent(QResizeEvent* event) {
    UniformRowView::resizeEvent(event);
    updateGeometries();
}

void BusMonitorView::updateGeometries() {
    const int headerHeight = m_header->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    updateScrollRanges();
    UniformRowView::updateGeometries();
}

void BusMonitorView::updateScrollRanges() {
    m_moving = true;
    QuietScrollBar* bar = m_vertical;
    const int shown = wholeRowsShown();
    const int last = std::max(0, rowCount() - shown);
    bar->setSingleStep(1);
    bar->setPageStep(shown);
    bar->setRangeAndValue(0, last, m_follow ? last : bar->value());
    QScrollBar* across = horizontalScrollBar();
    across->setRange(0, std::max(0, m_header->length() - viewport()->width()));
    across->setPageStep(viewport()->width());
    across->setSingleStep(20);
    m_lastValue = bar->value();
    m_moving = false;
    const std::pair<bool, bool> needed{bar->maximum() > 0, across->maximum() > 0};
    if (needed != m_barsNeeded) {
        m_barsNeeded = needed;
        // Shows or hides the bars; the viewport's resize comes back through updateGeometries.
        setViewportMargins(viewportMargins());
    }
}

void BusMonitorView::scrollContentsBy(int dx, int) {
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void BusMonitorView::rowsInserted(const QModelIndex& parent, int start, int end) {
    UniformRowView::rowsInserted(parent, start, end);
    // The model announces the rows of a frame together, so this runs at most once a frame.
    // Following, a move of the rows repaints the whole viewport (onVerticalValue); otherwise
    // only new rows in view are painted.
    updateScrollRanges();
    const int top = (start - firstVisibleRow()) * rowHeight();
    if (top < viewport()->height())
        viewport()->update(QRect(0, std::max(0, top), viewport()->width(), viewport()->height()));
}

void BusMonitorView::reset() {
    UniformRowView::reset();
    updateScrollRanges();
    viewport()->update();
}

} // namespace korvex
