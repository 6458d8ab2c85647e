#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// One report of a scenario and the pause that follows it.
struct ScenarioStep {
    std::string report;
    std::chrono::milliseconds pause;
};

/// Pause after a report when the file gives none.
inline constexpr std::chrono::milliseconds kDefaultPause{300};

/// Reads a scenario file's text. One entry a line:
/// - a line `pause MS` sets the pause after the report above it (MS: 0 to 600000);
/// - a line starting with `#`, and an empty line, are skipped;
/// - every other line is a report, sent as one chunk exactly as written, without its line
///   end (LF, or CR LF).
/// Throws std::invalid_argument naming the line for a bad pause, a pause before any report,
/// or a file without reports.
std::vector<ScenarioStep> parseScenario(std::string_view text);

/// The scenario served without --scenario.
std::vector<ScenarioStep> builtInScenario();

} // namespace korvex
