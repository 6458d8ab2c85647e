#include "app/events_file.h"

#include "app/traffic_file.h"
#include "bus/json_lines.h"
#include "ui/bus_traffic.h"

#include <chrono>
#include <memory>
#include <utility>

namespace korvex {

EventsFile::EventsFile(const std::string& path)
    : m_file(path) {}

void EventsFile::write(const BusEvent& event) {
    EventRecord record;
    record.time = m_stamps.format(event.arrival.wall);
    record.port = event.port;
    record.direction = event.direction;
    record.raw = event.bytes;
    record.device = event.explanation.device;
    record.items = event.explanation.items;
    record.possiblyOtherReply = event.explanation.possiblyOtherReply;
    record.totals = event.totals;
    if (!event.fixedMessage().empty())
        record.message = std::string(event.fixedMessage());
    std::string line = encodeEventLine(record);
    line += '\n';
    m_file.writeLine(line);
}

void recordEvents(BusTraffic& traffic, EventLog& log, std::unique_ptr<EventsFile> file) {
    recordTraffic(traffic, log, std::move(file), kEventsErrorPrefix);
}

} // namespace korvex
