#pragma once

#include "bus/bus_event.h"
#include "traffic/local_time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

/// The events-file line of `event` (JSON Lines, bus/json_lines.h) stamped `stamp`, ending in a
/// line end: what both programs' --events files hold for a report received or a frame sent.
std::string eventLine(const BusEvent& event, std::string_view stamp);

/// The events-file line telling that `count` reports of `port` were dropped, stamped with
/// `time`: {"time":T,"port":N,"dropped":COUNT}.
std::string eventDroppedEntry(int port, std::uint64_t count, TimePoint time);

} // namespace korvex
