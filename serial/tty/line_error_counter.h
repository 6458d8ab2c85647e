#pragma once

#include "serial/tty/tty_counters.h"

#include <cstdint>
#include <vector>

namespace korvex {

/// Turns line-error counts into error events: break (1001), framing error (1004), overrun
/// (1006), kernel buffer overrun (1008), parity error (1009), one event for each kind whose
/// count rose since the last call, however many errors of that kind arrived meanwhile.
class LineErrorCounter {
public:
    void start(const LineCounters& now) { m_counts = now; }
    std::vector<std::int16_t> events(const LineCounters& now);

private:
    LineCounters m_counts;
};

} // namespace korvex
