/*
 * Turns bus events and dropped counts into pcapng blocks, with times in microseconds and each port
 * mapped to the interface numbered one lower.
 */
#include "traffic/pcap_packets.h"

#include "bus/mdb_pcapng.h"

namespace korvex {

std::int64_t packetMicros(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

std::string pcapPacket(const BusEvent& event) {
    // Port 1 is interface 0; a port of 0 would wrap to 4294967295, so ports have to start at 1.
    return pcapng::enhancedPacket(
        mdbPacket(static_cast<std::uint32_t>(event.port - 1), packetMicros(event.arrival.wall),
                  event.direction, event.bytes, event.explanation.summary, event.fixedMessage()));
}

std::string pcapDroppedEntry(int port, std::uint64_t count, TimePoint time) {
    return pcapng::interfaceStatistics(
        static_cast<std::uint32_t>(port - 1), packetMicros(time), count,
        "Recording gap, " + std::to_string(count) + " reports of port " + std::to_string(port) +
            " dropped while the file could not be written");
}

} // namespace korvex
