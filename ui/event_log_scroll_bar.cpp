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
    if (!m_hasPainted) {
        QScrollBar::sliderChange(change);
        return;
    }
    const Look now = currentLook();
    if (now == m_painted)
        return;
    Look sameSlider = now;
    sameSlider.slider = m_painted.slider;
    // Only the slider moved or changed size: repaint where it was and where it is. Small
    // rectangles also keep the raster engine from handing the fills to its thread pool.
    if (sameSlider == m_painted)
        update((m_painted.slider | now.slider).adjusted(-2, -2, 2, 2));
    else
        QScrollBar::sliderChange(change);
}

void EventLogScrollBar::paintEvent(QPaintEvent* event) {
    m_painted = currentLook();
    m_hasPainted = true;
    QScrollBar::paintEvent(event);
}

} // namespace korvex
