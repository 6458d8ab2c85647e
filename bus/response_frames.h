#pragma once

#include <cstddef>
#include <string_view>

namespace korvex {

namespace detail {
/// The bytes of a string literal, its zero bytes included and its terminator left out.
template <std::size_t N> constexpr std::string_view literalBytes(const char (&bytes)[N]) {
    return {bytes, N - 1};
}
} // namespace detail

/// The cashless reader's canned MDB responses: data bytes only; the board adds the check byte
/// and the mode bit. Zero bytes are data.

/// JUST RESET.
inline constexpr std::string_view kJustResetFrame = detail::literalBytes("\x00");

/// READER CONFIG DATA: feature level 1, country code 00 01, scale 1, 2 decimals, 48 s maximum
/// response time, options 0D.
inline constexpr std::string_view kSetupReplyFrame =
    detail::literalBytes("\x01\x01\x00\x01\x01\x02\x30\x0D");

/// PERIPHERAL ID: manufacturer "ZQR", serial 00..01, model "KORVEX" padded with zeros,
/// software version 00 01.
inline constexpr std::string_view kPeripheralIdFrame =
    detail::literalBytes("\x09"
                         "ZQR"
                         "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01"
                         "KORVEX"
                         "\x00\x00\x00\x00\x00\x00"
                         "\x00\x01");

static_assert(kJustResetFrame.size() == 1);
static_assert(kSetupReplyFrame.size() == 8);
static_assert(kPeripheralIdFrame.size() == 30);

} // namespace korvex
