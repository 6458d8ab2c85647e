#include "event_log_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace korvex {

EventLogScrollBar::EventLogScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent) {}

EventLogScrollBar::Look EventLogScrollBar::currentLook() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.atMinimum = value() == minimum();
    look.atMaximum = value() == maximum();
    look.enabled = isEnabled() && minimum() < maximum();
    return look;
}

void EventLogScrollBar::sliderChange(SliderChange change) {
    // Before the first paint there is nothing to compare with; a paint is on its way anyway.
    if (m_hasPainted && currentLook() == m_painted)
        return;
    QScrollBar::sliderChange(change);
}

void EventLogScrollBar::paintEvent(QPaintEvent* event) {
    m_painted = currentLook();
    m_hasPainted = true;
    QScrollBar::paintEvent(event);
}

} // namespace korvex
