#pragma once

#include "serial/sim/board_model.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QObject;
class QTimer;

namespace korvex {

/// The one clock of the simulated board: drives a BoardModel with Qt timers, for the
/// in-process simulated port and for korvex-board-sim alike.
///
/// While started it plays the model's scenario in a loop from its start: after each step's
/// pause it sends the step's report, then waits the next step's pause from the end of it.
/// Paced (the default), a report goes out one character per send call at the line's pace
/// (kCharTime apart on average, as a 9600 baud UART delivers it; each character is due at
/// its own time from the report's start, so late timer runs catch up and never stretch the
/// report); in a burst the whole report goes out in one call. Reports given to sendReport()
/// go out the same way, after the one being sent.
///
/// A step with a time (`at`, a recording played back) is due that long after its pass began
/// (the start, or kLoopPause after the last report of the pass before): its characters are
/// due from then on (or from the end of the report before, if that is later), whenever the
/// timer comes, so a late timer delays what goes out but never the times it is due at. With
/// BoardModel::Repeat::Once the play ends after the last step's report (Outputs::ended).
///
/// The board's side of the handshake: DTR going high raises CTS BoardModel::kCtsDelay later
/// (if DTR is still high); DTR going low drops CTS and completes the frame of the bytes
/// written while CTS was high. Timers run only while there is something to send or a CTS
/// change due. Must live on the GUI (or main) thread.
class BoardDriver {
public:
    enum class Pacing { Line, Burst };

    /// One character at 9600 baud, 8N1: 10 bits.
    static constexpr std::chrono::nanoseconds kCharTime{1'041'667};
    /// Characters of reports given to sendReport() that may wait for the line.
    static constexpr std::size_t kQueueLimit = 64 * 1024;
    /// The quiet between two passes of a recording played in a loop.
    static constexpr std::chrono::milliseconds kLoopPause{300};

    /// Where the board's output goes. Called from the driver's timers and from setDtr(),
    /// never from another thread.
    struct Outputs {
        /// Characters to the PC: one at a time when paced, a whole report in a burst, with
        /// the time they were due on the line (never later than now).
        std::function<void(std::string_view bytes, std::chrono::steady_clock::time_point due)> send;
        /// Every CTS change.
        std::function<void(bool high)> cts;
        /// Every frame the board took (not empty).
        std::function<void(const std::string& frame)> frame;
        /// The scenario played once has gone out (its last report sent). Must not destroy
        /// the driver.
        std::function<void()> ended;
    };

    /// Drives `model` (not owned; it outlives the driver).
    BoardDriver(BoardModel& model, Pacing pacing, Outputs outputs);
    ~BoardDriver();

    BoardDriver(const BoardDriver&) = delete;
    BoardDriver& operator=(const BoardDriver&) = delete;

    /// Resets the model (BoardModel::reset) and starts the scenario from its start.
    void start();
    /// Stops everything: nothing more is sent, no CTS change follows. start() begins again.
    void stop();
    bool running() const { return m_running; }

    /// DTR from the PC.
    void setDtr(bool high);
    /// Bytes from the PC (the frame while CTS is high).
    void write(std::string_view bytes);
    /// Sends `report` after what is being sent now. Dropped while stopped, and when it would
    /// make more than kQueueLimit characters wait (returns false then).
    bool sendReport(std::string_view report);
    /// Sends at once every character of the report going out that was due by now (the
    /// character timer may have been held up by a busy event loop).
    void catchUp();

    const BoardModel& model() const { return m_model; }

private:
    struct Outgoing {
        std::string report;
        /// A scenario step's report: the next step's pause starts once it is out.
        bool step;
        /// When its first character is due, for a step with a time.
        std::optional<std::chrono::steady_clock::time_point> due;
    };

    void scheduleNextStep();
    void enqueue(std::string report, bool step,
                 std::optional<std::chrono::steady_clock::time_point> due = std::nullopt);
    /// Starts sending the next outgoing report, if any and none is going out.
    void sendNext();
    void sendDue();
    void finishReport();

    BoardModel& m_model;
    Pacing m_pacing;
    Outputs m_outputs;
    std::unique_ptr<QObject> m_context;
    QTimer* m_stepTimer = nullptr;
    QTimer* m_charTimer = nullptr;
    QTimer* m_ctsTimer = nullptr;
    bool m_running = false;
    /// The report of the step whose pause runs now, and when it is due if it has a time.
    std::string m_stepReport;
    std::optional<std::chrono::steady_clock::time_point> m_stepDue;
    /// When the pass through the scenario began, for the steps with a time.
    std::chrono::steady_clock::time_point m_passStart;
    /// Whether a step has been played since the start: a later first step begins a new pass.
    bool m_played = false;
    /// When the line is free again: the end of the last report's last character.
    std::chrono::steady_clock::time_point m_lineFree;
    /// Reports to go out, the first of them going out now (from m_sendStart on, m_sent of
    /// its characters sent).
    std::deque<Outgoing> m_outgoing;
    /// Characters of the reports in m_outgoing.
    std::size_t m_queued = 0;
    bool m_sendingFirst = false;
    std::size_t m_sent = 0;
    std::chrono::steady_clock::time_point m_sendStart;
};

} // namespace korvex
