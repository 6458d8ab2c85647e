/*
 * A scroll bar that drops slider changes which would leave it looking as last painted: paintEvent
 * records the look and sliderChange compares against it.
 */
#include "ui/quiet_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace korvex {

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

QuietScrollBar::Look QuietScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look result;
    result.slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    result.enabled = isEnabled() && minimum() < maximum();
    result.atMinimum = value() == minimum();
    result.atMaximum = value() == maximum();
    return result;
}

void QuietScrollBar::setRangeAndValue(int minimum, int maximum, int value) {
    m_holding = true;
    setRange(minimum, maximum);
    setValue(value);
    m_holding = false;
    // However many changes setRange and setValue caused, one is passed on, and it is judged by the
    // final state.
    if (m_held) {
        m_held = false;
        sliderChange(SliderValueChange);
    }
}

void QuietScrollBar::sliderChange(SliderChange change) {
    if (m_holding) {
        m_held = true;
        return;
    }
    // Before the first paint there is nothing to compare with, so changes go through. A change of
    // orientation goes through regardless of the look.
    if (change != SliderOrientationChange && m_painted && *m_painted == look())
        return;
    QScrollBar::sliderChange(change);
}

void QuietScrollBar::paintEvent(QPaintEvent* event) {
    m_painted = look();
    QScrollBar::paintEvent(event);
}

} // namespace korvex
