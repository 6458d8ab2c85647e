/*
 * Runs a callback at a set time, on the current ReadinessLoop if there is one and otherwise on a
 * QTimer. The constructor settles which, and the other methods tell by m_loop being null.
 */
#include "serial/gap_timer.h"

#include "serial/readiness_loop.h"

#include <QTimer>

#include <algorithm>

namespace korvex {

GapTimer::GapTimer(std::function<void()> due)
    : m_loop(ReadinessLoop::current()) {
    if (m_loop) {
        m_deadline = m_loop->addDeadline(std::move(due));
        return;
    }
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(due));
}

GapTimer::~GapTimer() {
    if (m_loop)
        m_loop->removeDeadline(m_deadline);
}

void GapTimer::start(std::chrono::steady_clock::time_point at) {
    if (m_loop) {
        m_loop->setDeadline(m_deadline, at);
        return;
    }
    // Rounded up, so the wait does not end before `at`: 2.3 ms left becomes 3 ms.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
    m_timer->start(std::max(wait, std::chrono::milliseconds(0)));
}

void GapTimer::stop() {
    if (m_loop)
        m_loop->clearDeadline(m_deadline);
    else
        m_timer->stop();
}

} // namespace korvex
