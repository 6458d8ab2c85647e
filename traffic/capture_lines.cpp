#include "traffic/capture_lines.h"

#include "bus/capture_format.h"
#include "traffic/local_time_stamp.h"

namespace korvex {

std::string captureLine(std::string_view stamp, std::string_view bytes,
                        std::optional<int> portTag) {
    std::string line(stamp);
    line += ' ';
    if (portTag) {
        line += '[';
        line += std::to_string(*portTag);
        line += "] ";
    }
    line += escapeCaptureBytes(bytes);
    line += '\n';
    return line;
}

std::string captureReportLines(const BusEvent& event, std::string_view stamp,
                               std::optional<int> portTag) {
    std::string lines = captureLine(stamp, event.bytes, portTag);
    if (const std::string_view message = event.fixedMessage(); !message.empty())
        lines += captureLine(stamp, message, portTag);
    return lines;
}

std::string captureDroppedEntry(int port, std::uint64_t count, TimePoint time, bool tagPort) {
    return captureLine(LocalTimeStamp().format(time),
                       "Recording gap, " + std::to_string(count) + " reports of port " +
                           std::to_string(port) + " dropped while the file could not be written",
                       tagPort ? std::optional<int>(port) : std::nullopt);
}

} // namespace korvex
