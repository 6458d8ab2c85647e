#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

/// Where korvex-board-sim listens.
struct ListenAddress {
    std::string host; ///< an address literal, IPv6 without brackets
    std::uint16_t port = 0;
};

/// Reads `HOST:PORT`, `[IPV6]:PORT` or `PORT` (host 127.0.0.1); PORT 0 to 65535, 0 picking
/// a free one. Nothing when malformed.
std::optional<ListenAddress> parseListenAddress(std::string_view text);

} // namespace korvex
