#pragma once

#include "serial/tty/modem_watcher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace korvex {

/// The modem-line ioctls on tty `fd`, polling every few milliseconds where it must.
std::unique_ptr<ModemLineAccess> ttyLines(int fd);

/// The helper thread of the device backend: waits on the modem lines (see ModemWatcher) and
/// hands each batch of change events to `onEvents`, on the helper thread. Ends by itself when
/// the lines cannot be watched or the device fails. The first start installs a handler that
/// does nothing for the real-time signal SIGRTMIN (without SA_RESTART), which stop() sends to
/// the thread to interrupt its wait.
class ModemThread {
public:
    using EventsHandler = std::function<void(std::vector<std::int16_t>)>;

    /// Starts watching through `lines` (for a tty: ttyLines(fd), the fd staying open until
    /// stop() has returned). Returns false, starting nothing, when the driver offers no way to
    /// see the lines (a pseudo-terminal).
    bool start(std::unique_ptr<ModemLineAccess> lines, EventsHandler onEvents);
    /// Ends the thread and waits for it: a signal interrupts its wait with EINTR. Safe when
    /// not started.
    void stop() noexcept;
    ~ModemThread() { stop(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
};

} // namespace korvex
