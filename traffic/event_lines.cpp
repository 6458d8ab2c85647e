/*
 * Turns a bus event or a count of dropped reports into one JSON line.
 */
#include "traffic/event_lines.h"

#include "bus/json_lines.h"
#include "traffic/local_time_stamp.h"

namespace korvex {

std::string eventLine(const BusEvent& event, std::string_view stamp) {
    std::string line = encodeEventLine(event, stamp);
    line += '\n';
    return line;
}

std::string eventDroppedEntry(int port, std::uint64_t count, TimePoint time) {
    // Built without escaping: a stamp and two numbers hold nothing that JSON needs escaped.
    return "{\"time\":\"" + LocalTimeStamp().format(time) + "\",\"port\":" + std::to_string(port) +
           ",\"dropped\":" + std::to_string(count) + "}\n";
}

} // namespace korvex
