#include "serial/port_backend.h"

#include "bus/comm_event.h"
#include "serial/line_time.h"
#include "serial/port_events.h"
#include "serial/system_failure.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <cerrno>

namespace korvex {

PortBackend::PortBackend()
    : m_context(std::make_unique<QObject>())
    , m_gapTimer(std::make_unique<GapTimer>([this] { onGapTimer(); })) {}

PortBackend::~PortBackend() = default;

void PortBackend::open() {
    close();
    try {
        openPort();
    } catch (...) {
        close();
        throw;
    }
    const std::lock_guard lock(m_mutex);
    m_open = true;
}

void PortBackend::openAsync(OpenDone done) {
    close();
    const std::uint64_t generation = m_generation;
    openPortAsync([this, generation, done = std::move(done)](std::optional<Failure> failure) {
        // The backend's end may come from inside its own handlers: the rest runs from the
        // loop, on this part's context, which closing leaves alone.
        QMetaObject::invokeMethod(
            m_context.get(),
            [this, generation, done, failure = std::move(failure)] {
                if (generation != m_generation)
                    return;
                if (failure) {
                    close();
                } else {
                    const std::lock_guard lock(m_mutex);
                    m_open = true;
                }
                done(failure);
            },
            Qt::QueuedConnection);
    });
}

void PortBackend::openPortAsync(OpenDone done) {
    try {
        openPort();
    } catch (const Failure& failure) {
        done(failure);
        return;
    }
    done(std::nullopt);
}

void PortBackend::close() noexcept {
    closePort();
    resetShared();
}

void PortBackend::setReportGap(std::chrono::milliseconds gap) {
    const std::lock_guard lock(m_mutex);
    m_framer.setGap(gap);
}

void PortBackend::completeArriving() {
    catchUp();
    const std::lock_guard lock(m_mutex);
    m_framer.flush();
}

std::size_t PortBackend::waitingCount() {
    catchUp();
    std::unique_lock lock(m_mutex);
    settleForReading(lock);
    return m_framer.waitingCount();
}

FramedReport PortBackend::takeReport() {
    catchUp();
    std::unique_lock lock(m_mutex);
    settleForReading(lock);
    FramedReport report = m_framer.takeReport();
    lock.unlock();
    if (!report.text.empty() && !isLost())
        roomMade();
    return report;
}

std::string PortBackend::waitingText() {
    catchUp();
    std::unique_lock lock(m_mutex);
    settleForReading(lock);
    return m_framer.waitingText();
}

void PortBackend::settleForReading(std::unique_lock<std::mutex>& lock) {
    if (!m_open)
        throw systemFailure(EBADF, "the port is closed");
    // A report whose gap has passed counts even when the gap timer has not yet run (the
    // event loop was held up), but only when its rest cannot be waiting unread. The source
    // is asked only when there is such a report.
    const std::optional<Clock::time_point> deadline = m_framer.deadline();
    if (deadline && *deadline <= Clock::now()) {
        lock.unlock();
        const bool quiet = nothingUnread();
        lock.lock();
        if (quiet)
            m_framer.settle(Clock::now());
    }
    if (m_lost && m_framer.waitingCount() == 0)
        throw *m_lost;
}

void PortBackend::received(std::string_view bytes, const Arrival& at) {
    std::size_t completed = 0;
    std::size_t taken = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_lost)
            return;
        const std::size_t before = m_framer.reportsWaiting();
        taken = m_framer.arrive(bytes, at);
        completed = m_framer.reportsWaiting() - std::min(before, m_framer.reportsWaiting());
    }
    if (taken < bytes.size())
        notify(CommEvent::kReceiveOverflow);
    if (completed > 0)
        notify(CommEvent::kReceive);
    armGapTimer();
}

void PortBackend::lineQuietUntil(Clock::time_point at) {
    bool completed = false;
    {
        const std::lock_guard lock(m_mutex);
        completed = !m_lost && m_framer.settle(at);
    }
    if (completed)
        notify(CommEvent::kReceive);
}

void PortBackend::receivedOnThread(std::string_view bytes, const Arrival& at) {
    bool completed = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_lost)
            return;
        const std::size_t before = m_framer.reportsWaiting();
        m_framer.arrive(bytes, at);
        completed = m_framer.reportsWaiting() != before;
    }
    if (completed)
        notifyFromThread(CommEvent::kReceive);
}

void PortBackend::settleOnThread(Clock::time_point now) {
    bool completed = false;
    {
        const std::lock_guard lock(m_mutex);
        completed = !m_lost && m_framer.settle(now);
    }
    if (completed)
        notifyFromThread(CommEvent::kReceive);
}

std::optional<PortBackend::Clock::time_point> PortBackend::receiveDeadline() const {
    const std::lock_guard lock(m_mutex);
    return m_framer.deadline();
}

std::size_t PortBackend::receiveRoom() const {
    const std::lock_guard lock(m_mutex);
    return m_framer.room();
}

void PortBackend::lose(const Failure& failure) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_lost)
            return;
        m_lost = failure;
        // What came before the loss is a report of its own; nothing received is dropped.
        m_framer.flush();
    }
    notifyLoss();
}

void PortBackend::throwIfLost() const {
    const std::lock_guard lock(m_mutex);
    if (m_lost)
        throw *m_lost;
}

bool PortBackend::isLost() const {
    const std::lock_guard lock(m_mutex);
    return m_lost.has_value();
}

void PortBackend::notify(std::int16_t code) {
    if (m_events)
        m_events->post(code);
}

void PortBackend::notifyFromThread(std::int16_t code) {
    if (m_events)
        m_events->postFromThread(code);
}

void PortBackend::notifyLoss() {
    if (m_events)
        m_events->postLoss();
}

void PortBackend::sendAfterLineTime(std::size_t bytes) {
    const std::uint64_t generation = m_generation;
    QTimer::singleShot(lineTime(bytes), Qt::PreciseTimer, m_context.get(), [this, generation] {
        if (generation == m_generation && !isLost())
            notify(CommEvent::kSend);
    });
}

void PortBackend::armGapTimer(std::chrono::milliseconds atLeast) {
    const std::optional<Clock::time_point> deadline = receiveDeadline();
    if (!deadline) {
        m_gapTimer->stop();
        return;
    }
    // Armed again at each read for the deadline as it stands then, so that it runs once per
    // report, at its end: a run before the end costs the thread a wake-up, a restart does not.
    m_gapTimer->start(atLeast.count() > 0 ? std::max(*deadline, Clock::now() + atLeast)
                                          : *deadline);
}

void PortBackend::onGapTimer() {
    catchUp();
    // Characters waiting unread continue the report, however late they are read; the look
    // is made again shortly after they have been. Without room the source reads nothing
    // until a take, whose pull arms the timer again.
    if (!nothingUnread()) {
        if (receiveRoom() > 0)
            armGapTimer(std::chrono::milliseconds(1));
        return;
    }
    bool completed = false;
    {
        const std::lock_guard lock(m_mutex);
        completed = !m_lost && m_framer.settle(Clock::now());
    }
    if (completed)
        notify(CommEvent::kReceive);
    armGapTimer();
}

void PortBackend::resetShared() noexcept {
    ++m_generation;
    m_gapTimer->stop();
    const std::lock_guard lock(m_mutex);
    m_framer.clear();
    m_lost.reset();
    m_open = false;
}

} // namespace korvex
