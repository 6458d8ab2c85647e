#pragma once

#include "bus/recording_reader.h"
#include "serial/sim/board_model.h"

#include <chrono>
#include <string>
#include <vector>

namespace korvex {

/// The quiet before the first report of a recording played back.
inline constexpr std::chrono::milliseconds kReplayLeadIn{300};

/// The longest a recording may take to play: its last offset / speed.
inline constexpr std::chrono::hours kLongestReplay{24 * 365 * 10};

/// The steps that play `reports` back: report i due kReplayLeadIn + its offset / `speed`
/// after the play began (`speed` > 0; 2 plays twice as fast; the last offset / `speed` at
/// most kLongestReplay).
Scenario replayScenario(const std::vector<ReplayReport>& reports, double speed);

/// The steps that play the recording at `path` back (bus/recording_reader.h). Throws
/// Failure: with errno and its strerror text when the file cannot be read, EINVAL with the
/// file's name (printable) and the reason when it is not a regular file (a FIFO or a device
/// would be read without end), no recording, or would play longer than kLongestReplay.
Scenario readReplayFile(const std::string& path, double speed);

} // namespace korvex
