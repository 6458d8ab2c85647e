#include "ui/views/frame_repaint.h"

#include "ui/views/frame_gate.h"

#include <QWidget>

namespace korvex {

FrameRepaint::FrameRepaint(QWidget* widget)
    : m_widget(widget)
    // A child of the widget, so that whoever waits for the widget's gates waits for this one.
    , m_gate(new FrameGate(
          [this] {
              m_widget->update(m_pending);
              m_pending = QRegion();
          },
          widget)) {}

FrameRepaint::~FrameRepaint() {
    delete m_gate;
}

void FrameRepaint::request(const QRect& rect) {
    m_pending += rect;
    m_gate->request();
}

} // namespace korvex
