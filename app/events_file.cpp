#include "app/events_file.h"

#include "bus/error_line.h"
#include "bus/event_log.h"
#include "bus/json_lines.h"
#include "bus/port_failure.h"
#include "ui/bus_traffic.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

namespace korvex {

EventsFile::EventsFile(const std::string& path)
    : m_file(path) {}

void EventsFile::write(const BusEvent& event) {
    EventRecord record;
    record.time = m_stamps.format(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(event.msecsSinceEpoch)));
    record.port = event.port;
    record.direction = event.direction;
    record.raw = std::string(event.raw);
    record.device = event.device;
    if (event.explanation) {
        record.items = event.explanation->items;
        record.possiblyOtherReply = event.explanation->possiblyOtherReply;
    }
    record.totals = event.totals;
    if (!event.message.empty())
        record.message = std::string(event.message);
    std::string line = encodeEventLine(record);
    line += '\n';
    m_file.writeLine(line);
}

void recordEvents(BusTraffic& traffic, EventLog& log, std::unique_ptr<EventsFile> file) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    std::shared_ptr<EventsFile> shared = std::move(file);
    *connection =
        QObject::connect(&traffic, &BusTraffic::recorded, &traffic,
                         [&log, shared, connection](const BusEvent& event) {
                             try {
                                 shared->write(event);
                             } catch (const PortFailure& failure) {
                                 QObject::disconnect(*connection);
                                 appendErrorLine(log, kEventsErrorPrefix, failure);
                             } catch (const std::bad_alloc&) {
                                 QObject::disconnect(*connection);
                                 appendErrorLine(log, kEventsErrorPrefix, systemFailure(ENOMEM));
                             }
                         });
}

} // namespace korvex
