#pragma once

#include <cstdint>

namespace korvex {

/// Which way bytes went on a port: a report received from the board, a frame sent to it.
enum class Direction : std::uint8_t { Received, Sent };

} // namespace korvex
