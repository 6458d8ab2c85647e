#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

/// Keeps a flood of one and the same line from flooding a log. Each distinct line may be
/// written kLinesPerWindow times in a window of kWindow from its first; more of it within
/// the window are only counted. At the window's end the count comes out as one line,
/// "LINE (repeated 1,843 times)", and while the line keeps coming it comes out only so, once
/// a window; a window without it ends the flood, and the line is written as it is again.
/// Memory grows only with the lines being limited. Standard C++; the owner calls due() on a
/// timer (nextDue() says when).
class RepeatLimiter {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kLinesPerWindow = 10;
    static constexpr std::chrono::seconds kWindow{1};

    /// Whether `line`, coming at `now`, is to be written now; false when it was counted.
    bool take(const std::string& line, Clock::time_point now);
    /// The count lines of the windows ended by `now`, in the order their lines first came
    /// (the line's text with its count); windows ended without a count are forgotten.
    std::vector<std::string> due(Clock::time_point now);
    /// How long from `now` until the next window ends (rounded up to a millisecond, never
    /// below zero): when due() next has something to say. Nothing while no window is open.
    std::optional<std::chrono::milliseconds> waitForDue(Clock::time_point now) const;

    /// "LINE (repeated N times)", N with thousands separated by commas.
    static std::string countLine(const std::string& line, std::uint64_t count);

private:
    struct Window {
        Clock::time_point end;
        int written = 0;
        std::uint64_t counted = 0;
        /// Order of the line's first coming, for a stable order of the count lines.
        std::uint64_t order = 0;
        bool flooding = false;
    };

    std::map<std::string, Window> m_windows;
    std::uint64_t m_order = 0;
};

} // namespace korvex
