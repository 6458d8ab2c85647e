#pragma once

#include <chrono>

namespace korvex {

/// When a report came: the moment its first character was taken from the line by the PC (a
/// reader's read, a socket's read, the simulated line's due time), on the steady clock and on
/// the wall clock, read together. It is the PC's arrival, not the bus's: it is later than the
/// board's send by what lies between (the adapter's latency timer, a network).
struct Arrival {
    std::chrono::steady_clock::time_point steady;
    std::chrono::system_clock::time_point wall;
};

/// Both clocks now.
inline Arrival arrivalNow() {
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
}

/// The arrival at `steady`, a moment not after now, with the wall clock of that moment.
inline Arrival arrivalAt(std::chrono::steady_clock::time_point steady) {
    const Arrival now = arrivalNow();
    return {steady, now.wall - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                   now.steady - steady)};
}

} // namespace korvex
