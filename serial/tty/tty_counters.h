#pragma once

#include <cstdint>

namespace korvex {

/// The driver's running counts of modem-line edges and line errors (TIOCGICOUNT). Counts
/// wrap around at 2^32.
struct LineCounters {
    std::uint32_t cts = 0;
    std::uint32_t dsr = 0;
    std::uint32_t rng = 0;
    std::uint32_t dcd = 0;
    std::uint32_t frame = 0;
    std::uint32_t overrun = 0;
    std::uint32_t parity = 0;
    std::uint32_t brk = 0;
    std::uint32_t bufOverrun = 0;
};

/// The modem-line levels of TIOCMGET that raise notifications.
struct ModemLevels {
    bool cts = false;
    bool dsr = false;
    bool cd = false;
    bool ri = false;
    bool operator==(const ModemLevels&) const = default;
};

/// Reads the tty's interrupt counters (TIOCGICOUNT) into `out`. Returns 0, or the errno of a
/// refused ioctl, leaving `out` as it was.
int readTtyCounters(int fd, LineCounters& out);

} // namespace korvex
