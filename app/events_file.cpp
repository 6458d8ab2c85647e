/*
 * Each bus event becomes one line stamped with its wall-clock arrival and is written at once;
 * recordTraffic, which the pcapng file uses too, connects the file to the traffic.
 */
#include "app/events_file.h"

#include "app/traffic_file.h"
#include "traffic/event_lines.h"
#include "ui/bus_traffic.h"

#include <memory>
#include <utility>

namespace korvex {

EventsFile::EventsFile(const std::string& path)
    : m_file(path) {}

void EventsFile::write(const BusEvent& event) {
    m_file.writeLine(eventLine(event, m_stamps.format(event.arrival.wall)));
}

void recordEvents(BusTraffic& traffic, EventLog& log, std::unique_ptr<EventsFile> file) {
    recordTraffic(traffic, log, std::move(file), kEventsErrorPrefix);
}

} // namespace korvex
