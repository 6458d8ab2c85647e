#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace korvex {

/// The helper thread of the device backend: waits on the modem lines of a tty (see
/// ModemWatcher) and hands each batch of change events to `onEvents`, on the helper thread.
/// Ends by itself when the lines cannot be watched or the device fails.
class ModemThread {
public:
    using EventsHandler = std::function<void(std::vector<std::int16_t>)>;

    /// Starts watching `fd`, which must stay open until stop() has returned. Returns false,
    /// starting nothing, when the driver offers no way to see the lines (a pseudo-terminal).
    bool start(int fd, EventsHandler onEvents);
    /// Ends the thread and waits for it: a signal interrupts its wait. Safe when not started.
    void stop() noexcept;
    ~ModemThread() { stop(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
};

} // namespace korvex
