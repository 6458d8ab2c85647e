#pragma once

#include "bus/comm_event.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace korvex {

/// A notification that is logged as one plain line: a line error or a timeout.
struct LineErrorRow {
    std::int16_t commEvent;
    std::string_view line;
};

/// The logged notifications and their lines, as the event log and the capture files show them.
inline constexpr std::array<LineErrorRow, 6> kLineErrors{{
    {CommEvent::kCtsTimeout, "CTS Timeout"},
    {CommEvent::kDsrTimeout, "DSR Timeout"},
    {CommEvent::kFramingError, "Framing Error"},
    {CommEvent::kOverrun, "Comm overrun, Data Lost"},
    {CommEvent::kReceiveOverflow, "Receive Buffer overflow"},
    {CommEvent::kParityError, "Parity Error"},
}};

/// The line of notification `commEvent`; empty when it is not a logged one.
constexpr std::string_view lineErrorText(std::int16_t commEvent) noexcept {
    for (const LineErrorRow& row : kLineErrors) {
        if (row.commEvent == commEvent)
            return row.line;
    }
    return {};
}

} // namespace korvex
