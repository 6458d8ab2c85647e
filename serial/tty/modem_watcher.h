#pragma once

#include "serial/tty/modem_edge_counter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korvex {

/// The ioctls a ModemWatcher uses. Each returns 0 or an errno value.
class ModemLineAccess {
public:
    virtual ~ModemLineAccess() = default;
    /// Blocks until CTS, DSR, CD or RI changes (TIOCMIWAIT), or a signal interrupts (EINTR).
    virtual int waitForChange() = 0;
    /// The driver's counts (TIOCGICOUNT).
    virtual int readCounters(LineCounters& out) = 0;
    /// The line levels (TIOCMGET).
    virtual int readLevels(ModemLevels& out) = 0;
    /// Sleeps for the polling interval, or less when a signal interrupts.
    virtual void pause() = 0;
};

/// Watches the modem lines of one device, for a helper thread: each next() waits for a
/// change and gives its events.
///
/// Uses the best way the driver offers and falls back once, for good, when it refuses one
/// (ENOTTY, EINVAL, EOPNOTSUPP): waiting in TIOCMIWAIT, else polling every pause(); counting
/// edges with TIOCGICOUNT (two quick toggles give two events), else comparing TIOCMGET levels.
/// A refused ioctl is never asked again.
class ModemWatcher {
public:
    enum class Waiting { Interrupt, Poll };
    enum class Counting { Counters, Levels, None };

    explicit ModemWatcher(ModemLineAccess& access);

    /// Takes the starting point. false when the driver offers no way to see the lines.
    bool start();
    /// Waits once and gives the events since the last call (maybe none, after a signal).
    /// std::nullopt once watching has ended: the lines cannot be seen, or the device failed
    /// (unplugged, hung up); no later call waits again.
    std::optional<std::vector<std::int16_t>> next();

    Waiting waiting() const { return m_waiting; }
    Counting counting() const { return m_counting; }

private:
    /// Reads the lines the current way and gives the events since the last read; falls back
    /// on a refusal. std::nullopt when watching ends.
    std::optional<std::vector<std::int16_t>> readEvents();
    /// Takes the line levels as the starting point. false when watching ends.
    bool startFromLevels();
    /// TIOCGICOUNT into `out`. false on a failure: a refusal falls back to levels, any other
    /// error ends watching.
    bool readCounters(LineCounters& out);
    /// TIOCMGET into `out`. false on a failure, which ends watching.
    bool readLevels(ModemLevels& out);

    ModemLineAccess& m_access;
    ModemEdgeCounter m_counter;
    Waiting m_waiting = Waiting::Interrupt;
    Counting m_counting = Counting::Counters;
};

} // namespace korvex
