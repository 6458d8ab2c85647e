#pragma once

#include "bus/bus_event.h"
#include "traffic/local_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

/// One capture-file line, ending in a line end: `stamp`, a space, "[N] " for `portTag` N when
/// several ports share the file, the escaped `bytes` (bus/capture_format.h). The window's
/// --log-file writes one for each event-log line, the recorder's for each report's lines and
/// each line error.
std::string captureLine(std::string_view stamp, std::string_view bytes,
                        std::optional<int> portTag = std::nullopt);

/// The capture lines of a report as the window logs it: its raw line and, where a fixed row
/// matched, that row's message line, both stamped `stamp`.
std::string captureReportLines(const BusEvent& event, std::string_view stamp,
                               std::optional<int> portTag);

/// The capture line telling that `count` reports of `port` were dropped, stamped with `time`;
/// tagged with the port when `tagPort`.
std::string captureDroppedEntry(int port, std::uint64_t count, TimePoint time, bool tagPort);

} // namespace korvex
