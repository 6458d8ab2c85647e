#pragma once

#include "bus/arrival.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

namespace korvex {

/// The device backend's reader: a helper thread that waits on the tty for received
/// characters and takes each arrival as it comes, with the time it came, so that the
/// framing sees the line's own gaps even while the GUI thread is busy.
///
/// It waits (ppoll) for the tty, for a wake-up, or for the end of the report in progress,
/// never longer than it must and not at all while the line is idle and nothing is due. A
/// report ends only by a look that found the tty empty: quiet() is called only when a wait
/// on the tty ran out its time with nothing to read, never because time passed while the
/// thread was not scheduled. It reads no more than room() allows; while room() is 0 it leaves
/// the tty alone (what else arrives waits in the kernel) until wake(). It ends by itself when
/// the tty is lost.
class TtyReader {
public:
    using Clock = std::chrono::steady_clock;

    struct Hooks {
        /// How many characters may be read now.
        std::function<std::size_t()> room;
        /// Characters read at `at` (both clocks read right after the read).
        std::function<void(std::string_view bytes, const Arrival& at)> received;
        /// From when a look that finds the tty empty completes the report in progress; none
        /// without one.
        std::function<std::optional<Clock::time_point>()> deadline;
        /// The tty had nothing to read at `now` or later, at or after the deadline.
        std::function<void(Clock::time_point now)> quiet;
        /// The tty is gone (hang-up, unplug): its errno. The thread ends after it.
        std::function<void(int error)> lost;
    };

    ~TtyReader() { stop(); }

    /// Starts reading `fd` (kept open by the caller until stop() has returned). Returns an
    /// errno value when the thread cannot be set up, else 0.
    int start(int fd, Hooks hooks);
    /// Tells the thread that room() may have grown; wakes it only when it is leaving the tty
    /// alone for want of room.
    void wake();
    /// Ends the thread and waits for it. Safe when not started.
    void stop() noexcept;

private:
    void run();
    void signalWake();

    int m_fd = -1;
    int m_wakeFd = -1;
    Hooks m_hooks;
    std::atomic<bool> m_stop{false};
    /// Set while the thread may be waiting without the tty because room() was 0.
    std::atomic<bool> m_parked{false};
    std::thread m_thread;
};

} // namespace korvex
