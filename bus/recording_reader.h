#pragma once

#include "bus/parse_result.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// One report of a recording, at its time after the recording's first report.
struct ReplayReport {
    std::chrono::nanoseconds offset{0};
    std::string bytes;
};

/// The reports a recording holds, in order, for playing them back as the board. It reads
/// korvex's three forms, told apart by their start:
/// - a pcapng file of link type 300 (as korvex writes it, little-endian): every inbound
///   packet from a peripheral; a report of the board's text form is written back as that text
///   (its computed check byte left off), one marked not in that form as its bytes;
/// - an events file (JSON Lines): every "received" object's raw bytes;
/// - a capture file: every line whose bytes are in the board's text form ("08 50 00"); the
///   explanation and error lines are not reports.
/// Only the port of the first report is read (a recording of several ports holds several
/// boards). The capture and events files' local times are taken as they are written, so an
/// hour a clock change added or took away stays in the offsets; their years are 1970 to 2200. A
/// time before the report before it counts as that one's. An error names the line or the byte
/// offset that is not in the form, and a recording without a report is one too.
ParseResult<std::vector<ReplayReport>> readRecording(std::string_view content);

} // namespace korvex
