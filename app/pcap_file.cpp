/*
 * Writes bus events as pcapng packets through the recordTraffic connection that the events file
 * shares.
 */
#include "app/pcap_file.h"

#include "app/traffic_file.h"
#include "bus/mdb_pcapng.h"
#include "korvex/version.h"
#include "traffic/pcap_packets.h"
#include "ui/bus_traffic.h"

#include <utility>

namespace korvex {

PcapFile::PcapFile(const std::string& path, const std::vector<std::string>& portNames)
    : m_file(path) {
    // Has to come before any packet: pcapng readers need the section header and the interfaces
    // that packets refer to.
    m_file.writeLine(mdbSection(kVersionLine, portNames));
}

void PcapFile::write(const BusEvent& event) {
    m_file.writeLine(pcapPacket(event));
}

void recordPcap(BusTraffic& traffic, EventLog& log, std::unique_ptr<PcapFile> file) {
    recordTraffic(traffic, log, std::move(file), kPcapErrorPrefix);
}

} // namespace korvex
