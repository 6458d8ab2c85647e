/*
 * Collects requested rectangles in one region and passes it to the widget's update() once a frame
 * has gone by since painted() was last called; until then a single-shot timer holds it back.
 */
#include "ui/frame_repaint.h"

#include <QWidget>

namespace korvex {

namespace {

// The shortest time between two repaints: one frame at 60 Hz.
constexpr int kFrameMs = 16;

} // namespace

FrameRepaint::FrameRepaint(QWidget* widget)
    : m_widget(widget) {
    m_frameTimer.setSingleShot(true);
    QObject::connect(&m_frameTimer, &QTimer::timeout, m_widget, [this] { flush(); });
}

void FrameRepaint::request(const QRect& rect) {
    m_pending += rect;
    flush();
}

void FrameRepaint::flush() {
    if (m_pending.isEmpty() || m_frameTimer.isActive())
        return;
    // Before the first painted() a full frame counts as elapsed; 5 ms after one, the timer waits
    // 11 ms.
    const qint64 since = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : kFrameMs;
    if (since < kFrameMs) {
        m_frameTimer.start(static_cast<int>(kFrameMs - since));
        return;
    }
    m_widget->update(m_pending);
    m_pending = QRegion();
}

} // namespace korvex
