#include "serial/tty/modem_edge_counter.h"

#include "bus/comm_event.h"

#include <algorithm>

namespace korvex {

namespace {

void addEdges(std::vector<std::int16_t>& events, std::uint32_t before, std::uint32_t now,
              std::int16_t code) {
    // Unsigned subtraction also counts right across the wrap of the driver's counter; a
    // count that jumps (a driver that restarted its counts) gives no flood of events.
    for (std::uint32_t edges = std::min(now - before, ModemEdgeCounter::kMaxEdgesPerLine);
         edges > 0; --edges)
        events.push_back(code);
}

} // namespace

std::vector<std::int16_t> ModemEdgeCounter::events(const LineCounters& now) {
    std::vector<std::int16_t> events;
    addEdges(events, m_counts.cts, now.cts, CommEvent::kCtsChange);
    addEdges(events, m_counts.dsr, now.dsr, CommEvent::kDsrChange);
    addEdges(events, m_counts.dcd, now.dcd, CommEvent::kCdChange);
    addEdges(events, m_counts.rng, now.rng, CommEvent::kRing);
    m_counts = now;
    return events;
}

std::vector<std::int16_t> ModemEdgeCounter::events(const ModemLevels& now) {
    std::vector<std::int16_t> events;
    if (now.cts != m_levels.cts)
        events.push_back(CommEvent::kCtsChange);
    if (now.dsr != m_levels.dsr)
        events.push_back(CommEvent::kDsrChange);
    if (now.cd != m_levels.cd)
        events.push_back(CommEvent::kCdChange);
    if (now.ri != m_levels.ri)
        events.push_back(CommEvent::kRing);
    m_levels = now;
    return events;
}

} // namespace korvex
