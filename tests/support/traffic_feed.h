#pragma once

#include "bus/bus_event.h"
#include "bus/code_tables.h"
#include "ui/bus_traffic.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace korvex::test {

/// Reports and frames for the window's traffic, made as the decoder and the link make them.
/// Header-only: the suites that use it link the window's library.

/// A report taken from `port` at `arrival`, as the decoder hands it over. With a `message`, the
/// fixed row is the one the report's code head matches (fixedRowOf), and that row's message
/// must be `message`; with an empty one the report has no fixed row. Throws
/// std::invalid_argument when the row's message is not `message`: the test meant another row.
inline BusEvent receivedReport(int port, std::string raw, std::string_view message,
                               const Arrival& arrival = arrivalNow()) {
    BusEvent report;
    report.port = port;
    report.arrival = arrival;
    report.direction = Direction::Received;
    report.bytes = std::move(raw);
    if (!message.empty()) {
        report.fixedRow = fixedRowOf(report.bytes);
        if (report.fixedMessage() != message)
            throw std::invalid_argument("no fixed row of \"" + report.bytes +
                                        "\" has the message \"" + std::string(message) + "\"");
    }
    return report;
}

/// A frame written to `port` now, as the link hands it over.
inline BusEvent sentFrame(int port, std::string bytes) {
    BusEvent frame;
    frame.port = port;
    frame.arrival = arrivalNow();
    frame.direction = Direction::Sent;
    frame.bytes = std::move(bytes);
    return frame;
}

/// Hands `traffic` the report receivedReport() makes.
inline void received(BusTraffic& traffic, int port, std::string raw, std::string_view message,
                     const Arrival& arrival = arrivalNow()) {
    BusEvent report = receivedReport(port, std::move(raw), message, arrival);
    traffic.received(report);
}

/// Hands `traffic` the frame sentFrame() makes.
inline void sent(BusTraffic& traffic, int port, std::string bytes) {
    BusEvent frame = sentFrame(port, std::move(bytes));
    traffic.sent(frame);
}

} // namespace korvex::test
