#pragma once

#include "bus/currency_totals.h"
#include "bus/report_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

enum class Direction : std::uint8_t { Received, Sent };

/// One line of the event file: a report received or a frame sent.
struct EventRecord {
    std::string time; // local time "YYYY-MM-DDTHH:MM:SS.mmm", as the caller formats it
    int port = 1;
    Direction direction = Direction::Received;
    std::string raw; // the bytes as read or written, any byte value
    Device device = Device::Unknown;
    std::vector<ReportItem> items;      // the report or frame explained
    bool possiblyOtherReply = false;    // read as POLL items, but may answer another command
    std::vector<CurrencyTotal> totals;  // the secure totals after a report that counted money
    std::optional<std::string> message; // the fixed decoder's line for the report, if any
};

} // namespace korvex
