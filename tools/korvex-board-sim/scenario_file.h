#pragma once

#include "serial/sim/board_model.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

/// Quiet before a report when the file gives no pause for it.
inline constexpr std::chrono::milliseconds kDefaultPause{300};
/// The largest scenario file read.
inline constexpr std::size_t kLongestScenarioFile = 16 * 1024 * 1024;
/// The shortest pause when reports go out whole (a shorter one would keep the loop busy).
inline constexpr std::chrono::milliseconds kShortestBurstPause{1};

/// The text of the scenario file `path`, which must be a regular file of at most
/// kLongestScenarioFile bytes. The open does not wait (a FIFO is refused, with or without a
/// writer). Throws std::runtime_error with the reason (strerror text, or what the file is).
std::string readScenarioFile(const std::string& path);

/// `scenario` with every pause at least kShortestBurstPause, for reports sent whole.
Scenario withBurstPauses(Scenario scenario);

/// Reads a scenario file's text. One entry a line:
/// - a line `pause MS` sets the quiet before the report below it (MS: 0 to 600000);
/// - a line starting with `#`, and an empty line, are skipped;
/// - every other line is a report, sent exactly as written, without its line end (LF, or
///   CR LF); without a pause line above it, it follows kDefaultPause of quiet after the
///   report before.
/// Throws std::invalid_argument naming the line for a bad pause or a pause with no report
/// below it, and for a file without reports.
Scenario parseScenario(std::string_view text);

} // namespace korvex
