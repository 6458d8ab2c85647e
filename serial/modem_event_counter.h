#pragma once

#include <cstdint>
#include <vector>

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

/// Turns modem-line counts into change events: one CTS change (3), DSR change (4),
/// CD change (5) or ring (6) per counted edge, in that order of lines. Without counts, a
/// line whose level differs from the last one seen gives one event.
class ModemEdgeCounter {
public:
    /// At most this many events per line and call.
    static constexpr std::uint32_t kMaxEdgesPerLine = 64;

    /// Takes `now` as the starting point; no events.
    void start(const LineCounters& now) { m_counts = now; }
    void start(const ModemLevels& now) { m_levels = now; }
    /// The events since the last call (or start), oldest line first.
    std::vector<std::int16_t> events(const LineCounters& now);
    std::vector<std::int16_t> events(const ModemLevels& now);

private:
    LineCounters m_counts;
    ModemLevels m_levels;
};

/// Turns line-error counts into error events: break (1001), framing error (1004), overrun
/// (1006), kernel buffer overrun (1008), parity error (1009), one event for each kind whose
/// count rose since the last call, however many errors of that kind arrived meanwhile.
class LineErrorCounter {
public:
    void start(const LineCounters& now) { m_counts = now; }
    std::vector<std::int16_t> events(const LineCounters& now);

private:
    LineCounters m_counts;
};

} // namespace korvex
