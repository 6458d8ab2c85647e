#pragma once

#include "serial/board_model.h"

#include <chrono>
#include <string_view>

namespace korvex {

/// Quiet before a report when the file gives no pause for it.
inline constexpr std::chrono::milliseconds kDefaultPause{300};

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
