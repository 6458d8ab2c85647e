/*
 * Builds the byte strings to send and leaves the sending to the caller. The COM-PORT functions
 * join command and value and pass them raw to subnegotiation(), which does the escaping; a value
 * escaped beforehand would have its 0xFF bytes doubled twice.
 */
#include "serial/rfc2217/telnet_encoder.h"

#include "serial/rfc2217/telnet_codes.h"

namespace korvex::telnet {

std::string escapeData(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        out.push_back(c);
        if (static_cast<std::uint8_t>(c) == kIac)
            out.push_back(c);
    }
    return out;
}

std::string negotiation(std::uint8_t code, std::uint8_t option) {
    return {static_cast<char>(kIac), static_cast<char>(code), static_cast<char>(option)};
}

std::string subnegotiation(std::uint8_t option, std::string_view payload) {
    std::string out{static_cast<char>(kIac), static_cast<char>(kSb)};
    // The option byte is escaped too, so option 255 is not read as the start of a command.
    out += escapeData(std::string(1, static_cast<char>(option)));
    out += escapeData(payload);
    out.push_back(static_cast<char>(kIac));
    out.push_back(static_cast<char>(kSe));
    return out;
}

std::string comPortCommand(std::uint8_t command, std::string_view value) {
    std::string payload(1, static_cast<char>(command));
    payload += value;
    return subnegotiation(kOptionComPort, payload);
}

std::string comPortCommand(std::uint8_t command, std::uint8_t value) {
    return comPortCommand(command, std::string(1, static_cast<char>(value)));
}

std::string baudrateValue(std::uint32_t baud) {
    // 9600 is 0x2580 and becomes 00 00 25 80; each cast keeps the low eight bits.
    return {static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
            static_cast<char>(baud >> 8), static_cast<char>(baud)};
}

std::optional<std::uint32_t> parseBaudrate(std::string_view value) {
    if (value.size() != 4)
        return std::nullopt;
    std::uint32_t baud = 0;
    // Without the cast to std::uint8_t, a signed char holding 0x80 would be widened with ones and
    // overwrite the bytes already shifted in.
    for (char c : value)
        baud = (baud << 8) | static_cast<std::uint8_t>(c);
    return baud;
}

} // namespace korvex::telnet
