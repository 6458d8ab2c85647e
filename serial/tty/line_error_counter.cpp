/*
 * Compares the driver's running error counts with those kept from the previous call and gives one
 * code for each kind that differs.
 */
#include "serial/tty/line_error_counter.h"

#include "bus/comm_event.h"

namespace korvex {

namespace {

void addError(std::vector<std::int16_t>& events, std::uint32_t before, std::uint32_t now,
              std::int16_t code) {
    // Tests for a difference, not a rise, so a count that wrapped from 4294967295 to 0 still gives
    // its event.
    if (now != before)
        events.push_back(code);
}

} // namespace

std::vector<std::int16_t> LineErrorCounter::events(const LineCounters& now) {
    std::vector<std::int16_t> events;
    addError(events, m_counts.brk, now.brk, CommEvent::kBreak);
    addError(events, m_counts.frame, now.frame, CommEvent::kFramingError);
    addError(events, m_counts.overrun, now.overrun, CommEvent::kOverrun);
    addError(events, m_counts.bufOverrun, now.bufOverrun, CommEvent::kReceiveOverflow);
    addError(events, m_counts.parity, now.parity, CommEvent::kParityError);
    m_counts = now;
    return events;
}

} // namespace korvex
