#include "app/pcap_file.h"

#include "app/traffic_file.h"
#include "bus/mdb_pcapng.h"
#include "korvex/version.h"
#include "ui/bus_traffic.h"

#include <utility>

namespace korvex {

std::int64_t eventMicros(const BusEvent& event) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               event.arrival.wall.time_since_epoch())
               .count() *
           1000;
}

PcapFile::PcapFile(const std::string& path, const std::vector<std::string>& portNames)
    : m_file(path) {
    m_file.writeLine(mdbSection(kVersionLine, portNames));
}

void PcapFile::write(const BusEvent& event) {
    m_file.writeLine(pcapng::enhancedPacket(
        mdbPacket(static_cast<std::uint32_t>(event.port - 1), eventMicros(event), event.direction,
                  event.bytes, event.explanation.summary, event.fixedMessage())));
}

void recordPcap(BusTraffic& traffic, EventLog& log, std::unique_ptr<PcapFile> file) {
    recordTraffic(traffic, log, std::move(file), kPcapErrorPrefix);
}

} // namespace korvex
