#pragma once

#include "serial/rfc2217/telnet_parser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::telnet {

/// What one side of an RFC 2217 connection does with the events of its parser.
class EventHandler {
public:
    virtual ~EventHandler() = default;
    /// Stream data, IAC doubling removed.
    virtual void onData(const std::string& bytes) = 0;
    /// WILL, WONT, DO or DONT for `option`.
    virtual void onNegotiation(std::uint8_t code, std::uint8_t option) = 0;
    /// A COM-PORT-OPTION subnegotiation: its command byte and the value after it.
    virtual void onComPort(std::uint8_t command, const std::string& value) = 0;
};

/// Hands each event, in order, to its call on `handler`. Subnegotiations of other options,
/// empty ones and plain commands (NOP, GA, ...) are dropped.
void dispatch(const std::vector<Event>& events, EventHandler& handler);

} // namespace korvex::telnet
