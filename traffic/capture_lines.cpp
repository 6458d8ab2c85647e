/*
 * Builds capture-file lines as strings; nothing here touches a file. Every line goes through
 * appendCaptureLine, which appends to the caller's string, so a report's raw line and its message
 * line grow in one buffer under the same stamp and tag. A gap line takes the same path, with its
 * sentence in the place of the bytes.
 */
#include "traffic/capture_lines.h"

#include "bus/capture_format.h"
#include "traffic/local_time_stamp.h"

namespace korvex {

namespace {

void appendCaptureLine(std::string& out, std::string_view stamp, std::string_view bytes,
                       std::optional<int> portTag) {
    out += stamp;
    out += ' ';
    if (portTag) {
        out += '[';
        out += std::to_string(*portTag);
        out += "] ";
    }
    appendCaptureBytes(out, bytes);
    out += '\n';
}

} // namespace

std::string captureLine(std::string_view stamp, std::string_view bytes,
                        std::optional<int> portTag) {
    std::string line;
    appendCaptureLine(line, stamp, bytes, portTag);
    return line;
}

std::string captureReportLines(const BusEvent& event, std::string_view stamp,
                               std::optional<int> portTag) {
    const std::string_view message = event.fixedMessage();
    // Room for both lines at once: the report's bytes are escaped into place, not moved again.
    std::string lines;
    // The 8 a line covers the space, the line end and a tag of up to three digits, "[123] ";
    // anything longer just makes the string grow.
    lines.reserve(2 * (stamp.size() + 8) + event.bytes.size() + message.size());
    appendCaptureLine(lines, stamp, event.bytes, portTag);
    if (!message.empty())
        appendCaptureLine(lines, stamp, message, portTag);
    return lines;
}

std::string captureDroppedEntry(int port, std::uint64_t count, TimePoint time, bool tagPort) {
    return captureLine(LocalTimeStamp().format(time),
                       "Recording gap, " + std::to_string(count) + " reports of port " +
                           std::to_string(port) + " dropped while the file could not be written",
                       tagPort ? std::optional<int>(port) : std::nullopt);
}

} // namespace korvex
