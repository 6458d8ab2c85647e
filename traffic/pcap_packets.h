#pragma once

#include "bus/bus_event.h"
#include "traffic/local_time.h"

#include <cstdint>
#include <string>

namespace korvex {

/// The time of a packet: microseconds since the epoch.
std::int64_t packetMicros(TimePoint time);

/// The pcapng packet block of `event` (bus/mdb_pcapng.h) on the interface of its port, at its
/// arrival, with its explanation's summary and its fixed row's message: what both programs'
/// --pcap files hold for a report received or a frame sent.
std::string pcapPacket(const BusEvent& event);

/// The pcapng block telling that `count` reports of `port` were dropped: interface
/// statistics with isb_ifdrop and a comment saying so.
std::string pcapDroppedEntry(int port, std::uint64_t count, TimePoint time);

} // namespace korvex
