/*
 * Turns the written form of a port into a PortAddress and back. parsePortAddress() picks the kind
 * from the start of the text and leaves the rfc2217 form to parseNetwork(), which checks host and
 * port number; text that matches no known form is taken as a device path. The checks are on
 * spelling alone: nothing is opened or resolved here.
 */
#include "serial/port_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korvex {

namespace {

constexpr std::string_view kSimText = "sim";
constexpr std::string_view kSimReplayPrefix = "sim:";
constexpr std::string_view kNetworkScheme = "rfc2217://";
constexpr std::string_view kSchemeMark = "://";

// One part of a host name between dots: 1 to 63 letters, digits or hyphens, with no hyphen at
// either end.
bool isHostLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

// `host` must not be empty, because back() is read without a check. One dot at the end is allowed:
// "a.b." passes as "a" and "b", while "a..b" fails on its empty middle label.
bool isHostName(std::string_view host) {
    if (host.size() > 253)
        return false;
    if (host.back() == '.')
        host.remove_suffix(1);
    while (true) {
        const auto dot = host.find('.');
        if (!isHostLabel(host.substr(0, dot)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        host.remove_prefix(dot + 1);
    }
}

bool isDottedNumbers(std::string_view host) {
    return std::all_of(host.begin(), host.end(), [](char c) {
        return c == '.' || std::isdigit(static_cast<unsigned char>(c));
    });
}

bool isAddress(int family, const std::string& text) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(family, text.c_str(), buffer) == 1;
}

ParseError fail(std::string error) {
    return ParseError{std::move(error)};
}

ParseResult<PortAddress> parseNetwork(std::string_view original, std::string_view rest) {
    std::string host;
    std::string_view portText;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            return fail("'" + std::string(original) + "': missing ']' after the IPv6 address");
        host = std::string(rest.substr(1, close - 1));
        if (!isAddress(AF_INET6, host))
            return fail("'" + std::string(original) + "': '" + host + "' is not an IPv6 address");
        rest.remove_prefix(close + 1);
        if (rest.empty() || rest.front() != ':')
            return fail("'" + std::string(original) + "': expected ':PORT' after ']'");
        portText = rest.substr(1);
    } else {
        // The last colon is the split, so "::1:7000" gives the host "::1", which the check for
        // colons below answers with the hint about brackets.
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return fail("'" + std::string(original) + "': expected rfc2217://HOST:PORT");
        host = std::string(rest.substr(0, colon));
        portText = rest.substr(colon + 1);
        if (host.empty())
            return fail("'" + std::string(original) + "': the host is missing");
        if (host.find(':') != std::string::npos)
            return fail("'" + std::string(original) +
                        "': write an IPv6 address in brackets, as [ADDRESS]:PORT");
        const bool valid = isDottedNumbers(host) ? isAddress(AF_INET, host) : isHostName(host);
        if (!valid)
            return fail("'" + std::string(original) + "': '" + host +
                        "' is not a host name or IPv4 address");
    }

    unsigned value = 0;
    const char* end = portText.data() + portText.size();
    const bool digitsOnly =
        !portText.empty() && std::all_of(portText.begin(), portText.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    // A number too large for `value` still ends at `end`, but from_chars leaves `value` at 0, so
    // the range check refuses it. Leading zeros pass: "0080" is 80.
    if (!digitsOnly || std::from_chars(portText.data(), end, value).ptr != end || value < 1 ||
        value > 65535)
        return fail("'" + std::string(original) +
                    "': the TCP port must be a number from 1 to 65535");
    return PortAddress{NetworkPort{std::move(host), static_cast<std::uint16_t>(value)}};
}

} // namespace

ParseResult<PortAddress> parsePortAddress(std::string_view text) {
    if (text.empty())
        return fail("the port is empty");
    if (text == kSimText)
        return PortAddress{SimPort{}};
    // Tested before the search for "://", so the name of a recording may contain that mark.
    if (text.starts_with(kSimReplayPrefix)) {
        if (text.size() == kSimReplayPrefix.size())
            return fail("'" + std::string(text) + "': sim: needs a recording to play (sim:FILE)");
        return PortAddress{SimPort{std::string(text.substr(kSimReplayPrefix.size()))}};
    }
    if (text.starts_with(kNetworkScheme))
        return parseNetwork(text, text.substr(kNetworkScheme.size()));
    if (text.find(kSchemeMark) != std::string_view::npos)
        return fail("'" + std::string(text) +
                    "': unknown kind of port (use a device path, sim, sim:FILE or "
                    "rfc2217://HOST:PORT)");
    // Other text without "://" ends here, "simx" included; the path itself is not checked.
    return PortAddress{DevicePort{std::string(text)}};
}

std::string portAddressText(const PortAddress& portAddress) {
    struct Writer {
        std::string operator()(const DevicePort& device) const { return device.path; }
        std::string operator()(const SimPort& sim) const {
            return sim.replay.empty() ? std::string(kSimText)
                                      : std::string(kSimReplayPrefix) + sim.replay;
        }
        std::string operator()(const NetworkPort& network) const {
            // Among parsed hosts only an IPv6 address contains a colon. Its brackets were taken
            // off in parsing and must come back, or parseNetwork() would refuse the text.
            const bool v6 = network.host.find(':') != std::string::npos;
            return std::string(kNetworkScheme) + (v6 ? "[" + network.host + "]" : network.host) +
                   ":" + std::to_string(network.port);
        }
    };
    return std::visit(Writer{}, portAddress);
}

// The pointer leads into this map and is good only as long as the map is.
const PortAddress* PortMap::find(std::int16_t n) const {
    if (n == 1)
        return &port1;
    if (n == 2)
        return &port2;
    return nullptr;
}

} // namespace korvex
