#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::record {

/// The longest report: a stream without quiet is cut into reports of this many characters.
inline constexpr std::size_t kLongestReport = 256;

/// Collects the characters a port hands over, as they come, into the board's reports: a
/// report is complete when the line has been quiet for the report gap after its last
/// character, or when it reaches kLongestReport characters. Times are of a monotonic clock
/// and given by the caller (which arms a timer for quietUntil()), so the framer itself never
/// waits and costs nothing while the line is idle.
class ReportFramer {
public:
    using Instant = std::chrono::steady_clock::time_point;

    explicit ReportFramer(std::chrono::milliseconds gap);

    /// Takes `characters` that arrived at `now`; gives the reports completed, oldest first: the
    /// one being framed when the gap had already passed before `now` (a late timer), and each
    /// that reached kLongestReport.
    std::vector<std::string> add(std::string_view characters, Instant now);
    /// When the report being framed is complete if nothing more arrives; nullopt when none is.
    std::optional<Instant> quietUntil() const;
    /// The report being framed, when the line has been quiet for the gap at `now`.
    std::optional<std::string> takeIfQuiet(Instant now);
    /// The report being framed, complete or not (the port stops or is lost).
    std::optional<std::string> takeAll();

private:
    std::chrono::milliseconds m_gap;
    std::string m_report;
    Instant m_last{};
};

} // namespace korvex::record
