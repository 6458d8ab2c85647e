#pragma once

#include <chrono>
#include <cstddef>

namespace korvex {

/// How long `bytes` take on the line at 9600 baud, 10 bits each (start, 8 data, stop),
/// rounded up to whole milliseconds and at least 1 ms.
constexpr std::chrono::milliseconds lineTime(std::size_t bytes) {
    const std::size_t ms = (bytes * 10 * 1000 + 9599) / 9600;
    return std::chrono::milliseconds(ms > 0 ? ms : 1);
}

static_assert(lineTime(0).count() == 1);
static_assert(lineTime(1).count() == 2);
static_assert(lineTime(30).count() == 32);

} // namespace korvex
