#include "ui/views/quiet_scroll_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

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
    // Before the first paint there is nothing to compare with; a paint is on its way anyway.
    if (!m_painted || change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A list that grows while shown from its top: once the slider is at its smallest, a longer
    // range leaves it where it is, so the style is not asked again for each row more.
    if (change == SliderRangeChange && maximum() >= m_paintedMaximum && m_painted->atMinimum &&
        !m_painted->atMaximum && m_painted->enabled && isEnabled() &&
        sliderPosition() == minimum() && orientation() == Qt::Vertical && !invertedAppearance() &&
        m_painted->slider.height() ==
            style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, this))
        return;
    const Look now = look();
    if (now == *m_painted)
        return;
    Look sameSlider = now;
    sameSlider.slider = m_painted->slider;
    // Only the slider moved or changed size: repaint where it was and where it is. Small
    // rectangles also keep the raster engine from handing the fills to its thread pool.
    if (sameSlider != *m_painted) {
        QScrollBar::sliderChange(change);
        return;
    }
    const QRect places = (m_painted->slider | now.slider).adjusted(-2, -2, 2, 2) & rect();
    if (places.height() > kBandRows)
        drawBands(places);
    update(places);
}

void QuietScrollBar::drawBands(const QRect& places) {
    const qreal ratio = devicePixelRatioF();
    m_bands = QImage(places.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_bands.setDevicePixelRatio(ratio);
    m_bands.fill(palette().color(backgroundRole()));
    m_bandsRect = places;
    m_inBand = true;
    for (int top = places.top(); top <= places.bottom(); top += kBandRows) {
        const QRect band(places.left(), top, places.width(),
                         std::min(kBandRows, places.bottom() - top + 1));
        render(&m_bands, band.topLeft() - places.topLeft(), QRegion(band), {});
    }
    m_inBand = false;
}

void QuietScrollBar::paintEvent(QPaintEvent* event) {
    if (m_inBand) {
        QScrollBar::paintEvent(event);
        return;
    }
    m_painted = look();
    m_paintedMaximum = maximum();
    const bool drawnAhead = !m_bands.isNull() && m_bandsRect.contains(event->rect());
    if (drawnAhead) {
        QPainter painter(this);
        painter.drawImage(m_bandsRect.topLeft(), m_bands);
    } else {
        QScrollBar::paintEvent(event);
    }
    m_bands = QImage();
}

} // namespace korvex
