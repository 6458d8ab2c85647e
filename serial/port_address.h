#pragma once

#include "bus/parse_result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace korvex {

/// A serial device by its path (/dev/ttyUSB0, /dev/serial/by-id/..., a pseudo-terminal).
struct DevicePort {
    std::string path;
    bool operator==(const DevicePort&) const = default;
};

/// The simulated board, in process: the built-in scenario in a loop, or (sim:FILE) the
/// recording `replay` played back once.
struct SimPort {
    std::string replay;
    bool operator==(const SimPort&) const = default;
};

/// A serial port served over RFC 2217. `host` is a host name, an IPv4 address or an IPv6
/// address (without the brackets of the written form).
struct NetworkPort {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const NetworkPort&) const = default;
};

/// Where one port of the port map leads.
using PortAddress = std::variant<DevicePort, SimPort, NetworkPort>;

/// Parses `sim`, `sim:FILE` (FILE not empty), `rfc2217://HOST:PORT` (HOST a host name, an IPv4
/// address or [IPv6]; PORT 1-65535) or a device path (any other text without "://"): the port, or
/// why the text is not one. Empty text, another scheme and a malformed rfc2217 form give an error.
ParseResult<PortAddress> parsePortAddress(std::string_view text);

/// The written form of a port, as parsePortAddress() reads it back.
std::string portAddressText(const PortAddress& portAddress);

/// The two ports the operator picks from: "Comm 1" and "Comm 2". Left out, a port is a
/// device with an empty path, which fails to open (ENOENT): nothing falls back to a real port.
struct PortMap {
    PortAddress port1;
    PortAddress port2;

    /// The port for number `n`, or nullptr when `n` is neither 1 nor 2.
    const PortAddress* find(std::int16_t n) const;
    bool operator==(const PortMap&) const = default;
};

} // namespace korvex
