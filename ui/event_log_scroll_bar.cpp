#include "ui/event_log_scroll_bar.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>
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
    if (sameSlider != m_painted) {
        QScrollBar::sliderChange(change);
        return;
    }
    const QRect places = (m_painted.slider | now.slider).adjusted(-2, -2, 2, 2) & rect();
    if (places.height() > kBandRows)
        drawBands(places);
    update(places);
}

void EventLogScrollBar::drawBands(const QRect& places) {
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

void EventLogScrollBar::paintEvent(QPaintEvent* event) {
    if (m_inBand) {
        QScrollBar::paintEvent(event);
        return;
    }
    m_painted = currentLook();
    m_hasPainted = true;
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
