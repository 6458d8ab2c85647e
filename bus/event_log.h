#pragma once

#include <string_view>

namespace korvex {

/// The event log (`List1`): an append-only sequence of byte-string lines.
class EventLog {
public:
    virtual ~EventLog() = default;
    /// Appends one line at the end, stored exactly as given. May throw PortFailure, in which
    /// case nothing was appended.
    virtual void append(std::string_view line) = 0;
};

} // namespace korvex
