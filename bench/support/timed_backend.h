#pragma once

#include "bus/comm_event.h"
#include "serial/port_backend.h"
#include "serial/port_events.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvex::bench {

using Clock = std::chrono::steady_clock;

/// One CTS change answered: microseconds from the notification to the write's return, and
/// the part of it spent before the notification reached OnComm (noteDispatched()).
struct Sample {
    double total;
    double untilDispatched;
};

/// Puts itself between the port control and the real backend: notes when a CTS change comes
/// out of the backend (or is injected, as a modem watcher thread posts it) and when the
/// following write has returned, its bytes handed on.
class TimedBackend : public PortBackend, private PortEvents {
public:
    explicit TimedBackend(std::unique_ptr<PortBackend> inner)
        : m_inner(std::move(inner)) {
        m_inner->setEvents(this);
    }
    ~TimedBackend() override { close(); }

    /// Latencies, one per CTS change answered by a write.
    const std::vector<Sample>& samples() const { return m_samples; }
    /// Called after each sample and each notification that comes out of the backend.
    void setOnProgress(std::function<void()> handler) { m_onProgress = std::move(handler); }

    /// Posts a CTS change from a helper thread the way the modem watcher thread does (through
    /// the port control's way in for helper threads), noting the moment of posting.
    void injectCtsChange() {
        {
            const std::lock_guard lock(m_mutex);
            m_ctsAt = Clock::now();
            m_dispatchedAt.reset();
        }
        notifyFromThread(CommEvent::kCtsChange);
    }

    /// GUI thread: the rig's OnComm handler calls this as a CTS change reaches it.
    void noteDispatched() {
        const std::lock_guard lock(m_mutex);
        if (m_ctsAt && !m_dispatchedAt)
            m_dispatchedAt = Clock::now();
    }

    void setDtr(bool high) override { m_inner->setDtr(high); }
    void write(std::string_view bytes) override {
        m_inner->write(bytes);
        const Clock::time_point written = Clock::now();
        {
            const std::lock_guard lock(m_mutex);
            if (!m_ctsAt)
                return;
            const Clock::time_point dispatched = m_dispatchedAt.value_or(written);
            m_samples.push_back(
                Sample{microseconds(written - *m_ctsAt), microseconds(dispatched - *m_ctsAt)});
            m_ctsAt.reset();
        }
        progress();
    }
    std::size_t waitingCount() override { return m_inner->waitingCount(); }
    FramedReport takeReport() override { return m_inner->takeReport(); }
    std::string waitingText() override { return m_inner->waitingText(); }

private:
    void openPort() override { m_inner->open(); }
    void closePort() noexcept override { m_inner->close(); }
    void post(std::int16_t code) override {
        if (code == CommEvent::kCtsChange) {
            const std::lock_guard lock(m_mutex);
            m_ctsAt = Clock::now();
            m_dispatchedAt.reset();
        }
        notify(code);
        progress();
    }
    void postFromThread(std::int16_t code) override { notifyFromThread(code); }
    void postLoss() override { notifyLoss(); }

    static double microseconds(Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
    }
    void progress() {
        if (m_onProgress)
            m_onProgress();
    }

    std::unique_ptr<PortBackend> m_inner;
    /// Guards the two moments: the injecting thread notes the post.
    std::mutex m_mutex;
    std::optional<Clock::time_point> m_ctsAt;
    std::optional<Clock::time_point> m_dispatchedAt;
    std::vector<Sample> m_samples;
    std::function<void()> m_onProgress;
};

} // namespace korvex::bench
