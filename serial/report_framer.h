#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

/// Cuts the received characters into reports by line quiet. The board sends a report as
/// characters about 1.04 ms apart and leaves tens of milliseconds between reports, without a
/// line end: a report is complete when the line has been quiet for the report gap, or when it
/// has reached kMaxReport characters.
///
/// Complete reports wait, oldest first, until taken; the report still arriving is neither
/// counted nor handed out. The framer reads no clock: every call that depends on time is
/// given the time, so that it can be driven by a table of timed arrivals. Taking and giving
/// cost O(1) per character. Not thread-safe.
class ReportFramer {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::chrono::milliseconds kDefaultGap{10};
    static constexpr std::chrono::milliseconds kMinGap{1};
    static constexpr std::chrono::milliseconds kMaxGap{1000};
    /// Longest report; a stream without quiet is cut at this length.
    static constexpr std::size_t kMaxReport = 256;
    /// The receive buffer: what the complete reports may hold, plus one report being framed.
    static constexpr std::size_t kReceiveBufferSize = 1024;
    /// Characters held at most, waiting and in progress together.
    static constexpr std::size_t kCapacity = kReceiveBufferSize + kMaxReport;

    explicit ReportFramer(std::chrono::milliseconds gap = kDefaultGap);

    /// The report gap, kMinGap..kMaxGap (clamped). Applies from the next arrival on.
    void setGap(std::chrono::milliseconds gap);
    std::chrono::milliseconds gap() const { return m_gap; }

    /// How many characters may arrive now: kCapacity less what is held.
    std::size_t room() const;
    /// Characters that arrived at `at` (times never go back). A report in progress after
    /// which the line was quiet for the gap completes first. Takes at most room() characters
    /// and returns how many it took. Every kMaxReport characters without quiet complete a
    /// report.
    std::size_t arrive(std::string_view bytes, TimePoint at);
    /// Completes the report in progress when the line has been quiet for the gap by `now`;
    /// returns whether it did.
    bool settle(TimePoint now);
    /// Completes the report in progress now, quiet or not (the source has ended); returns
    /// whether there was one.
    bool flush();
    /// When the report in progress completes if nothing more arrives; none without one.
    std::optional<TimePoint> deadline() const;

    /// The characters of every complete report.
    std::size_t waitingCount() const { return m_waiting.size(); }
    /// How many complete reports wait.
    std::size_t reportsWaiting() const { return m_lengths.size(); }
    /// Characters of the report in progress.
    std::size_t arrivingCount() const { return m_current.size(); }
    /// Takes the oldest complete report whole; empty when none waits.
    std::string takeReport();
    /// Every complete report, oldest first, run together; nothing is taken.
    std::string waitingText() const;
    /// Drops everything held, complete or not.
    void clear();

private:
    void complete();

    std::chrono::milliseconds m_gap;
    std::deque<char> m_waiting;
    std::deque<std::size_t> m_lengths;
    std::string m_current;
    TimePoint m_lastArrival{};
};

} // namespace korvex
