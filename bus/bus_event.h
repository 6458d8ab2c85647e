#pragma once

#include "bus/arrival.h"
#include "bus/code_tables.h"
#include "bus/currency_totals.h"
#include "bus/direction.h"
#include "bus/report_explainer.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// One report received or one frame sent. Made once, where the report is taken from the port
/// or the frame written, and handed to every consumer by reference: the event log, the bus
/// state, the monitor, the results panel and the files read this one copy of the bytes.
struct BusEvent {
    /// The port it went through: the window's Comm 1 or 2, the recorder's place among --port.
    int port = 1;
    /// A report's arrival (the take of its first character), a frame's write.
    Arrival arrival{};
    Direction direction = Direction::Received;
    /// The bytes as received or sent, any byte value.
    std::string bytes;
    /// The fixed decoder's row that the report's code head matched; none for a frame.
    CodeRowMatch fixedRow{};
    /// The report explained by the MDB standard with its bus's values, or the frame explained;
    /// filled in by whoever keeps the bus state before the event is handed on (empty, device
    /// unknown, when there was no memory for it).
    ReportExplanation explanation{};
    /// The secure totals after the report, when it counted money; empty otherwise.
    std::vector<CurrencyTotal> totals;

    /// The message of the fixed row; empty when none matched.
    std::string_view fixedMessage() const {
        return fixedRow.credit   ? fixedRow.credit->message
               : fixedRow.status ? fixedRow.status->message
                                 : std::string_view();
    }
};

} // namespace korvex
