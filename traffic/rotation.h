#pragma once

#include <cstdint>

namespace korvex {

/// When a line file starts a new file: never (None), at a new hour or day of its entries, or
/// before an entry would take it past a size.
struct Rotation {
    enum class Kind { None, Hourly, Daily, Size };
    Kind kind = Kind::None;
    /// For Size: the most a file holds, in bytes.
    std::uint64_t maxBytes = 0;
    bool operator==(const Rotation&) const = default;
};

} // namespace korvex
