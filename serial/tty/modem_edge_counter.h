#pragma once

#include "serial/tty/tty_counters.h"

#include <cstdint>
#include <vector>

namespace korvex {

/// Turns modem-line counts into change events: one CTS change (3), DSR change (4),
/// CD change (5) or ring (6) per counted edge, in that order of lines. Without counts, a
/// line whose level differs from the last one seen gives one event.
class ModemEdgeCounter {
public:
    /// At most this many events per line and call.
    static constexpr std::uint32_t kMaxEdgesPerLine = 64;

    /// Takes `now` as the starting point; no events.
    void start(const LineCounters& now) { m_counts = now; }
    void start(const ModemLevels& now) { m_levels = now; }
    /// The events since the last call (or start), oldest line first.
    std::vector<std::int16_t> events(const LineCounters& now);
    std::vector<std::int16_t> events(const ModemLevels& now);

private:
    LineCounters m_counts;
    ModemLevels m_levels;
};

} // namespace korvex
