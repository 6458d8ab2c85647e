#pragma once

#include "bus/arrival.h"

#include <string_view>

namespace korvex {

/// The event log (`List1`): an append-only sequence of byte-string lines.
class EventLog {
public:
    virtual ~EventLog() = default;
    /// Appends one line at the end, stored exactly as given. May throw Failure, in which
    /// case nothing was appended.
    virtual void append(std::string_view line) = 0;
    /// Appends a line of a report received at `arrival` (its raw line, its explanation): a log
    /// that keeps times gives it the arrival's, not the time of the append. Otherwise as
    /// append().
    virtual void appendReceived(std::string_view line, const Arrival& arrival) {
        static_cast<void>(arrival);
        append(line);
    }
};

} // namespace korvex
