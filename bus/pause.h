#pragma once

#include <cstdint>

namespace korvex {

/// The number of steps the receive pass's pause counts.
inline constexpr std::int32_t kPauseSteps = 50000;

/// Counts from 1 to kPauseSteps in a 32-bit counter and does nothing else: a busy wait whose
/// length depends on the processor. Reads no clock and handles no event.
void busyPause() noexcept;

} // namespace korvex
