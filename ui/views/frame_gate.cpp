/*
 * request() arms m_timer for what is left of the frame, and timerEvent() notes the time and runs
 * the action.
 */
#include "ui/views/frame_gate.h"

#include <QTimerEvent>
#include <algorithm>

namespace korvex {

FrameGate::FrameGate(std::function<void()> action, QObject* parent)
    : QObject(parent)
    , m_action(std::move(action)) {}

void FrameGate::request() {
    if (m_timer.isActive())
        return;
    const qint64 frame = kFrame.count();
    const qint64 wait =
        m_sinceRun.isValid() ? std::max<qint64>(0, frame - m_sinceRun.elapsed()) : 0;
    m_timer.start(static_cast<int>(wait), Qt::PreciseTimer, this);
}

void FrameGate::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Stopped before the action runs, so a request made inside the action plans a new run.
    m_timer.stop();
    m_sinceRun.start();
    m_action();
}

} // namespace korvex
