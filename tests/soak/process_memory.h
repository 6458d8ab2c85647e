#pragma once

#include <cstdint>

namespace korvex::soak {

/// This process's resident set now and at its peak, in bytes (from /proc/self/status);
/// 0 when it cannot be read.
std::int64_t residentBytes();
std::int64_t peakResidentBytes();

} // namespace korvex::soak
