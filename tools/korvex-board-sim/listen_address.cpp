/*
 * Splits a listen argument at its last colon into host and port text, checks both, and returns
 * nothing as soon as one is malformed. Whether the host really is an IP address is left to the
 * caller.
 */
#include "tools/korvex-board-sim/listen_address.h"

#include <charconv>

namespace korvex {

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    ListenAddress address{"127.0.0.1", 0};
    std::string_view port = text;
    // "[::1]:2217" splits into "[::1]" and "2217", while a bare "2217" has no colon and keeps the
    // default host.
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        else if (host.find(':') != std::string_view::npos)
            return std::nullopt; // an IPv6 address needs its brackets
        if (host.empty())
            return std::nullopt;
        address.host = std::string(host);
    }
    unsigned value = 0;
    const auto [rest, error] = std::from_chars(port.begin(), port.end(), value);
    // "22x" leaves rest short of the end, and "65536" fits an unsigned but not a port.
    if (port.empty() || error != std::errc() || rest != port.end() || value > 65535)
        return std::nullopt;
    address.port = static_cast<std::uint16_t>(value);
    return address;
}

} // namespace korvex
