#pragma once

#include <string_view>

namespace korvex {

using namespace std::string_view_literals;

/// The cashless reader's canned MDB responses: data bytes only; the board adds the check byte
/// and the mode bit. Zero bytes are data.

/// JUST RESET.
inline constexpr std::string_view kJustResetFrame = "\x00"sv;

/// READER CONFIG DATA: feature level 1, country code 00 01, scale 1, 2 decimals, 48 s maximum
/// response time, options 0D.
inline constexpr std::string_view kSetupReplyFrame = "\x01\x01\x00\x01\x01\x02\x30\x0D"sv;

/// PERIPHERAL ID: manufacturer "ZQR", serial 00..01, model "KORVEX" padded with zeros,
/// software version 00 01.
inline constexpr std::string_view kPeripheralIdFrame =
    "\x09"
    "ZQR"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01"
    "KORVEX"
    "\x00\x00\x00\x00\x00\x00"
    "\x00\x01"sv;

static_assert(kJustResetFrame.size() == 1);
static_assert(kSetupReplyFrame.size() == 8);
static_assert(kPeripheralIdFrame.size() == 30);

} // namespace korvex
