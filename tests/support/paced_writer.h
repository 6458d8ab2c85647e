#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvex::test {

class Pty;

/// Plays the board on a pseudo-terminal's master at a 9600 baud UART's pace, from a thread of
/// its own so that a busy test thread does not stretch it (at real-time priority where the
/// system permits it, so that a loaded machine does not either): each report one character
/// every kCharTime, each character due at its own time from the report's start (absolute
/// sleeps, so the pace does not drift), after the report's pause.
class PacedWriter {
public:
    using Clock = std::chrono::steady_clock;

    /// One character at 9600 baud, 8N1.
    static constexpr std::chrono::nanoseconds kCharTime{1'041'667};

    struct Report {
        /// Quiet before the report's first character.
        std::chrono::milliseconds pause;
        std::string text;
    };

    /// Starts writing `reports` on `pty`'s master (which outlives the writer).
    PacedWriter(Pty& pty, std::vector<Report> reports);
    /// Stops after the character being written and waits for the thread.
    ~PacedWriter();

    PacedWriter(const PacedWriter&) = delete;
    PacedWriter& operator=(const PacedWriter&) = delete;

    /// Whether every report has been written.
    bool done() const { return m_done; }
    /// When the last character of each report written so far went out.
    std::vector<Clock::time_point> reportEnds() const;

private:
    void run();

    Pty& m_pty;
    std::vector<Report> m_reports;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_ends;
    std::thread m_thread;
};

/// Writes `report` on `pty`'s master from the calling thread, one character every
/// PacedWriter::kCharTime (each due at its own time from the first), then stays quiet for
/// `quiet` after the last character's end (the pause before the board's next report): for a
/// test that plays the board report by report between its checks. The thread runs at a
/// real-time priority while it writes the report, where the system allows it (as PacedWriter's
/// does). Stops at a refused write (a test failure).
void writePaced(Pty& pty, std::string_view report,
                std::chrono::milliseconds quiet = std::chrono::milliseconds(40));

} // namespace korvex::test
