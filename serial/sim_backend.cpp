/*
 * Drives the board model with Qt timers that all hang on one context object, made by open() and
 * destroyed by close(). Reports gather in a buffer that readInto() drains; CTS changes and sends
 * are only announced as events.
 */
#include "sim_backend.h"

#include "bus/comm_event.h"
#include "line_time.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace korvex {

SimBackend::SimBackend(Scenario scenario)
    : m_model(std::move(scenario)) {}

SimBackend::~SimBackend() {
    close();
}

void SimBackend::open() {
    m_model.reset();
    m_received.clear();
    m_context = std::make_unique<QObject>();
    m_ctsTimer = new QTimer(m_context.get());
    m_ctsTimer->setSingleShot(true);
    QObject::connect(m_ctsTimer, &QTimer::timeout, m_context.get(),
                     [this] { m_model.ctsDelayElapsed(); });
    m_model.setListener({[this](bool) { post(CommEvent::kCtsChange); }, {}});
    scheduleNextReport();
}

void SimBackend::close() noexcept {
    // Deletes the CTS timer, its child, and drops pending single shots and queued events.
    m_context.reset();
    m_ctsTimer = nullptr;
    m_model.setListener({});
}

void SimBackend::setDtr(bool high) {
    if (!m_context)
        return;
    // A repeated high returns false and takes neither branch, so a delay already running is not
    // restarted.
    if (m_model.setDtr(high))
        m_ctsTimer->start(BoardModel::kCtsDelay);
    else if (!high)
        m_ctsTimer->stop();
}

void SimBackend::write(std::string_view bytes) {
    if (!m_context)
        return;
    m_model.write(bytes);
    if (bytes.empty())
        return;
    QTimer::singleShot(lineTime(bytes.size()), m_context.get(),
                       [this] { emitEvent(CommEvent::kSend); });
}

void SimBackend::readInto(std::string& out, std::size_t max) {
    const std::size_t taken = std::min(max, m_received.size());
    out.append(m_received, 0, taken);
    m_received.erase(0, taken);
}

void SimBackend::scheduleNextReport() {
    const ScenarioStep* step = m_model.nextStep();
    if (!step)
        return;
    // The callback keeps its own copy of the report, and the next pause starts only after this
    // report was announced.
    QTimer::singleShot(step->pause, m_context.get(), [this, report = step->report] {
        m_received += report;
        emitEvent(CommEvent::kReceive);
        scheduleNextReport();
    });
}

void SimBackend::post(std::int16_t code) {
    // Queued because the model calls its listener from inside setDtr(): the event waits until
    // control is back in the event loop.
    QMetaObject::invokeMethod(
        m_context.get(), [this, code] { emitEvent(code); }, Qt::QueuedConnection);
}

} // namespace korvex
