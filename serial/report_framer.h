#pragma once

#include "bus/arrival.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

/// A complete report as it is taken: its characters and when its first one came.
struct FramedReport {
    std::string text;
    Arrival arrival;
};

/// Cuts the received characters into reports. The board sends a report as characters about
/// 1.04 ms apart and leaves tens of milliseconds between reports, without a line end.
///
/// A report completes:
/// - when the source looked for more after the line had been quiet for the report gap and
///   found nothing waiting (settle()). Characters taken, however late the take, continue the
///   report in progress: a reader that was not scheduled in time saw no quiet of the line;
/// - in the board's form (two upper-case hex digits per byte, bytes separated by one space),
///   by its text: a report ends with a whole byte, so one that ends with a space or with one
///   digit of a byte waits for its rest up to longGap() (ten gaps, at most 1 s) before it is
///   completed as it is; and a byte's two digits followed at once by another hex digit are
///   the end of one report and the start of the next ("08 50 0630 80 09" is two). Text not
///   in the board's form keeps the plain quiet rule;
/// - at kMaxReport characters (a stream without quiet).
///
/// Complete reports wait, oldest first, until taken, each with the arrival of its first
/// character's take; the report still arriving is neither counted nor handed out. A report's
/// characters are copied once, from the source's read into the report being framed, which is
/// then handed out whole (moved, not copied again); each report holds room for kMaxReport
/// characters while it waits. The framer reads no clock: every call that depends on time is
/// given the time, so that it can be driven by a table of timed arrivals. Taking and giving
/// cost O(1) per character. Not thread-safe.
class ReportFramer {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::chrono::milliseconds kDefaultGap{10};
    static constexpr std::chrono::milliseconds kMinGap{1};
    static constexpr std::chrono::milliseconds kMaxGap{1000};
    /// How many gaps an unfinished text of the board's form waits for its rest, and the most
    /// it waits.
    static constexpr int kLongGapFactor = 10;
    static constexpr std::chrono::milliseconds kMaxLongGap{1000};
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
    /// The wait of an unfinished text of the board's form: kLongGapFactor gaps, at most
    /// kMaxLongGap, never less than the gap.
    std::chrono::milliseconds longGap() const;

    /// How many characters may arrive now: kCapacity less what is held.
    std::size_t room() const;
    /// Characters taken at `at` (times never go back). They continue the report in progress
    /// (or start one, with `at` as its arrival), but for the board's text rule and the cut at
    /// kMaxReport. Takes at most room() characters and returns how many it took.
    std::size_t arrive(std::string_view bytes, const Arrival& at);
    /// The source looked at `now` (or later) and found nothing more waiting: completes the
    /// report in progress when its deadline() has come by `now`; returns whether it did.
    bool settle(TimePoint now);
    /// Completes the report in progress now, quiet or not (the source has ended); returns
    /// whether there was one.
    bool flush();
    /// From when a look that finds nothing waiting completes the report in progress: its last
    /// take and the gap (longGap() for an unfinished text of the board's form); none without
    /// one.
    std::optional<TimePoint> deadline() const;

    /// The characters of every complete report.
    std::size_t waitingCount() const { return m_waitingCount; }
    /// How many complete reports wait.
    std::size_t reportsWaiting() const { return m_reports.size(); }
    /// Characters of the report in progress.
    std::size_t arrivingCount() const { return m_current.size(); }
    /// Takes the oldest complete report whole; empty text when none waits.
    FramedReport takeReport();
    /// Every complete report, oldest first, run together; nothing is taken.
    std::string waitingText() const;
    /// Drops everything held, complete or not.
    void clear();

private:
    /// Where the report in progress stands in the board's form.
    enum class Form {
        Empty,
        /// One digit of a byte.
        HalfByte,
        /// A whole byte last.
        WholeByte,
        /// The space after a byte.
        Space,
        /// Not the board's form: the plain quiet rule.
        Other,
    };

    void take(char c, const Arrival& at);
    void complete();

    std::chrono::milliseconds m_gap;
    std::deque<FramedReport> m_reports;
    /// The characters of m_reports.
    std::size_t m_waitingCount = 0;
    std::string m_current;
    Arrival m_currentArrival{};
    Form m_form = Form::Empty;
    TimePoint m_lastArrival{};
};

} // namespace korvex
