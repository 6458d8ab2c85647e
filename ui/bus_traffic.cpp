#include "bus_traffic.h"

#include <QDateTime>
#include <new>

namespace korvex {

BusTraffic::BusTraffic(QObject* parent)
    : QObject(parent) {}

void BusTraffic::received(int port, std::string_view raw, std::string_view message) noexcept {
    BusEvent event;
    event.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    event.port = port;
    event.direction = Direction::Received;
    event.raw = raw;
    event.message = message;
    record(event);
}

void BusTraffic::sent(int port, std::string_view bytes) noexcept {
    BusEvent event;
    event.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    event.port = port;
    event.direction = Direction::Sent;
    event.raw = bytes;
    record(event);
}

void BusTraffic::record(const BusEvent& event) noexcept {
    BusMonitorStore::Head head;
    head.msecsSinceEpoch = event.msecsSinceEpoch;
    head.port = static_cast<std::uint8_t>(event.port);
    head.direction = event.direction;
    head.fixedMessage = fixedMessageCode(event.message);
    try {
        m_store.append(head, event.raw, {});
    } catch (const std::bad_alloc&) {
        // The event log keeps the report; only the monitor's copy is missing.
    }
    emit recorded(event);
}

} // namespace korvex
