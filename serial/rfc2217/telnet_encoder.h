#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::telnet {

/// Stream data with every IAC (0xFF) doubled.
std::string escapeData(std::string_view data);

/// IAC `code` `option`, `code` one of WILL, WONT, DO, DONT.
std::string negotiation(std::uint8_t code, std::uint8_t option);

/// IAC SB `option` `payload` IAC SE, with IAC doubled inside the payload.
std::string subnegotiation(std::uint8_t option, std::string_view payload);

/// A COM-PORT-OPTION subnegotiation: `command` followed by `value`.
std::string comPortCommand(std::uint8_t command, std::string_view value);
/// A COM-PORT-OPTION subnegotiation with a one-byte value.
std::string comPortCommand(std::uint8_t command, std::uint8_t value);

/// The four-byte, network-order value of SET-BAUDRATE.
std::string baudrateValue(std::uint32_t baud);
/// Reads a SET-BAUDRATE value; nothing when it is not four bytes long.
std::optional<std::uint32_t> parseBaudrate(std::string_view value);

} // namespace korvex::telnet
