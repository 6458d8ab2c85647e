#include "serial/port_control.h"

#include "bus/comm_event.h"
#include "bus/failure.h"
#include "serial/backend_factory.h"
#include "serial/port_backend.h"
#include "serial/readiness_loop.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>
#include <utility>

namespace korvex {

namespace {

/// What helper threads may have waiting for the GUI thread; beyond it they are dropped (the
/// loss, a flag of its own, never is).
constexpr std::size_t kMaxFromThreads = 1024;

bool isErrorCode(std::int16_t code) {
    return code > 1000;
}

} // namespace

PortControl::PortControl(PortMap ports, BackendFactory factory)
    : m_ports(std::move(ports))
    , m_factory(factory ? std::move(factory) : BackendFactory(&makeBackend))
    , m_loop(ReadinessLoop::current()) {
    if (m_loop)
        m_pumpDeadline = m_loop->addDeadline([this] { pump(); });
}

PortControl::~PortControl() {
    setPortOpen(false);
    if (m_loop)
        m_loop->removeDeadline(m_pumpDeadline);
}

void PortControl::setCommPort(std::int16_t port) {
    if (isOpen())
        throw Failure(PortControlFailure::kPortOpen,
                      "The port number cannot change while the port is open");
    m_commPort = port;
}

void PortControl::setPortOpen(bool open) {
    if (!open) {
        if (m_backend)
            m_backend->close();
        m_backend.reset();
        cancelOpen();
        clearQueue();
        return;
    }
    std::unique_ptr<PortBackend> backend = makeSelectedBackend();
    backend->open();
    adopt(std::move(backend));
}

void PortControl::openAsync(OpenDone done) {
    m_opening = makeSelectedBackend();
    const std::uint64_t attempt = ++m_openAttempt;
    m_opening->openAsync([this, attempt, done = std::move(done)](std::optional<Failure> failure) {
        // The backend is adopted or dropped from a turn of the loop of its own: this call
        // comes from inside the backend.
        QMetaObject::invokeMethod(
            &m_context,
            [this, attempt, done, failure = std::move(failure)] {
                if (attempt != m_openAttempt || !m_opening)
                    return;
                std::unique_ptr<PortBackend> backend = std::move(m_opening);
                if (failure) {
                    backend.reset();
                    done(failure);
                    return;
                }
                adopt(std::move(backend));
                done(std::nullopt);
            },
            Qt::QueuedConnection);
    });
}

std::unique_ptr<PortBackend> PortControl::makeSelectedBackend() {
    if (isOpen() || m_opening)
        throw Failure(PortControlFailure::kAlreadyOpen, "The port is already open");
    const PortAddress* portAddress = m_ports.find(m_commPort);
    if (!portAddress)
        throw Failure(PortControlFailure::kUnknownPort, "There is no Comm " +
                                                            std::to_string(m_commPort) +
                                                            "; the ports are Comm 1 and Comm 2");
    std::unique_ptr<PortBackend> backend = m_factory(*portAddress);
    backend->setEvents(this);
    if (m_reportGap)
        backend->setReportGap(*m_reportGap);
    return backend;
}

void PortControl::adopt(std::unique_ptr<PortBackend> backend) {
    clearQueue();
    m_backend = std::move(backend);
    m_commEvent = 0;
}

void PortControl::cancelOpen() {
    ++m_openAttempt;
    m_opening.reset();
}

void PortControl::setDTREnable(bool high) {
    requireOpen();
    try {
        m_backend->setDtr(high);
    } catch (const Failure& failure) {
        rethrow(failure);
    }
}

void PortControl::setOutput(std::string_view bytes) {
    requireOpen();
    try {
        m_backend->write(bytes);
    } catch (const Failure& failure) {
        rethrow(failure);
    }
}

void PortControl::completeArriving() {
    if (m_backend)
        m_backend->completeArriving();
}

std::string PortControl::input() {
    requireOpen();
    FramedReport report = readReceived([this] { return m_backend->takeReport(); }, FramedReport{});
    m_inputArrival = report.text.empty() ? arrivalNow() : report.arrival;
    return std::move(report.text);
}

std::string PortControl::waitingInput() {
    requireOpen();
    return readReceived([this] { return m_backend->waitingText(); }, std::string());
}

std::int16_t PortControl::inBufferCount() {
    requireOpen();
    const std::size_t count =
        readReceived([this] { return m_backend->waitingCount(); }, std::size_t{0});
    return static_cast<std::int16_t>(
        std::min<std::size_t>(count, std::numeric_limits<std::int16_t>::max()));
}

template <typename Read, typename Result>
Result PortControl::readReceived(Read read, Result nothing) {
    try {
        return read();
    } catch (const Failure& failure) {
        if (m_lossTold && m_backend->isLost())
            return nothing;
        rethrow(failure);
    }
}

void PortControl::rethrow(const Failure& failure) {
    // The loss may be met before its notification reaches the queue (it comes from a helper
    // thread), so the backend is asked.
    if (m_backend->isLost())
        m_lossTold = true;
    throw failure;
}

std::int16_t PortControl::inputLen() {
    return 0;
}

std::int16_t PortControl::commEvent() {
    return m_commEvent;
}

bool PortControl::ctsChangeWaiting() {
    if (std::find(m_queue.begin(), m_queue.end(), CommEvent::kCtsChange) != m_queue.end())
        return true;
    const std::lock_guard lock(m_fromThreadsMutex);
    return m_ctsFromThreads;
}

std::string PortControl::selectedPortText() const {
    const PortAddress* portAddress = m_ports.find(m_commPort);
    return portAddress ? portAddressText(*portAddress) : std::string();
}

void PortControl::requireOpen() const {
    if (!isOpen())
        throw Failure(PortControlFailure::kNotOpen, "The port is not open");
}

void PortControl::post(std::int16_t code) {
    enqueue(code);
    if (!m_queue.empty())
        schedulePump();
}

void PortControl::enqueue(std::int16_t code) {
    if (!isOpen() || m_silenced)
        return;
    const auto queued = static_cast<std::size_t>(std::count(m_queue.begin(), m_queue.end(), code));
    const bool once = code == CommEvent::kReceive || isErrorCode(code);
    if (queued >= (once ? 1 : kMaxQueuedPerCode))
        return;
    if (code == CommEvent::kCtsChange)
        m_queue.insert(std::find(m_queue.begin(), m_queue.end(), CommEvent::kReceive), code);
    else
        m_queue.push_back(code);
}

void PortControl::silenceForLoss() {
    if (!isOpen() || m_silenced)
        return;
    m_queue.clear();
    m_silenced = true;
    m_queue.push_back(CommEvent::kReceive);
}

void PortControl::postFromThread(std::int16_t code) {
    const std::lock_guard lock(m_fromThreadsMutex);
    if (m_fromThreads.size() >= kMaxFromThreads)
        return;
    m_fromThreads.push_back(code);
    if (code == CommEvent::kCtsChange)
        m_ctsFromThreads = true;
    schedulePumpLocked();
}

void PortControl::postLoss() {
    const std::lock_guard lock(m_fromThreadsMutex);
    m_lossFromThreads = true;
    schedulePumpLocked();
}

void PortControl::clearQueue() {
    m_queue.clear();
    m_silenced = false;
    m_lossTold = false;
    const std::lock_guard lock(m_fromThreadsMutex);
    m_fromThreads.clear();
    m_ctsFromThreads = false;
    m_lossFromThreads = false;
}

void PortControl::schedulePump() {
    const std::lock_guard lock(m_fromThreadsMutex);
    if (!m_loop || m_pumpScheduled) {
        schedulePumpLocked();
        return;
    }
    // On a loop with deadlines of its own, a deadline due at once: called in this turn's
    // deadlines or the next turn's, without a posted event.
    m_pumpScheduled = true;
    m_loop->setDeadline(m_pumpDeadline, {});
}

void PortControl::schedulePumpLocked() {
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(
        &m_context, [this] { pump(); }, Qt::QueuedConnection);
}

void PortControl::pump() {
    std::vector<std::int16_t> fromThreads;
    bool lost = false;
    {
        const std::lock_guard lock(m_fromThreadsMutex);
        m_pumpScheduled = false;
        m_ctsFromThreads = false;
        lost = std::exchange(m_lossFromThreads, false);
        fromThreads.swap(m_fromThreads);
    }
    // What the helper threads posted joins the queue in the same turn that delivers, so a
    // notification from a thread costs one hop of the event loop, as one from the GUI thread.
    // The loss drops all of it, whether it was posted before or after.
    for (const std::int16_t code : fromThreads)
        enqueue(code);
    if (lost)
        silenceForLoss();
    // A handler that runs a nested event loop must not get a second notification inside
    // the first; the outer delivery schedules the next one when it returns.
    if (m_delivering || m_queue.empty())
        return;
    m_commEvent = m_queue.front();
    m_queue.pop_front();
    m_delivering = true;
    raiseOnComm();
    m_delivering = false;
    if (!m_queue.empty())
        schedulePump();
}

} // namespace korvex
