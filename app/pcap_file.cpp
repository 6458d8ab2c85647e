#include "app/pcap_file.h"

#include "bus/error_line.h"
#include "bus/event_log.h"
#include "bus/mdb_pcapng.h"
#include "bus/port_failure.h"
#include "korvex/version.h"
#include "ui/bus_traffic.h"

#include <cerrno>
#include <new>

namespace korvex {

std::int64_t eventMicros(const BusEvent& event) {
    return event.msecsSinceEpoch * 1000;
}

PcapFile::PcapFile(const std::string& path, const std::vector<std::string>& portNames)
    : m_file(path) {
    m_file.writeLine(mdbSection(kVersionLine, portNames));
}

void PcapFile::write(const BusEvent& event) {
    const std::string explanation = event.explanation ? event.explanation->summary : std::string();
    m_file.writeLine(pcapng::enhancedPacket(mdbPacket(static_cast<std::uint32_t>(event.port - 1),
                                                      eventMicros(event), event.direction,
                                                      event.raw, explanation, event.message)));
}

void recordPcap(BusTraffic& traffic, EventLog& log, std::unique_ptr<PcapFile> file) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    std::shared_ptr<PcapFile> shared = std::move(file);
    *connection =
        QObject::connect(&traffic, &BusTraffic::recorded, &traffic,
                         [&log, shared, connection](const BusEvent& event) {
                             try {
                                 shared->write(event);
                             } catch (const PortFailure& failure) {
                                 QObject::disconnect(*connection);
                                 appendErrorLine(log, kPcapErrorPrefix, failure);
                             } catch (const std::bad_alloc&) {
                                 QObject::disconnect(*connection);
                                 appendErrorLine(log, kPcapErrorPrefix, systemFailure(ENOMEM));
                             }
                         });
}

} // namespace korvex
