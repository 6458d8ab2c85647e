/*
 * Turns parsed events into handler calls on the caller's stack, so an exception from the handler
 * leaves the later events undelivered.
 */
#include "serial/rfc2217/telnet_dispatch.h"

#include "serial/rfc2217/telnet_codes.h"

namespace korvex::telnet {

void dispatch(const std::vector<Event>& events, EventHandler& handler) {
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Kind::Data:
            handler.onData(event.bytes);
            break;
        case Event::Kind::Negotiation:
            handler.onNegotiation(event.code, event.option);
            break;
        case Event::Kind::Subnegotiation:
            // The command is bytes[0], so an empty payload must be ruled out first. Bytes 01 00 00
            // 25 80 give command 1 and the value 00 00 25 80.
            if (event.option == kOptionComPort && !event.bytes.empty())
                handler.onComPort(static_cast<std::uint8_t>(event.bytes[0]), event.bytes.substr(1));
            break;
        case Event::Kind::Command:
            break;
        }
    }
}

} // namespace korvex::telnet
