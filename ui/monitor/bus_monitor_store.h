#pragma once

#include "bus/bus_event.h"
#include "bus/code_tables.h"
#include "bus/direction.h"
#include "ui/views/line_store.h"

#include <cstdint>
#include <deque>
#include <string_view>

namespace korvex {

/// Every report received and every frame sent in this run, for the bus monitor. Per row a
/// 16-byte head (in a deque's fixed chunks) and the raw bytes in a line store: no object per
/// row, no doubling buffers, the same cost at the ten-millionth row as at the first. The
/// explanation is not stored: it follows from the raw bytes and the value tables the head
/// names. Append-only.
class BusMonitorStore {
public:
    struct Head {
        /// Wall-clock time, milliseconds since the epoch.
        std::int64_t msecsSinceEpoch = 0;
        std::uint8_t port = 1;
        Direction direction = Direction::Received;
        Device device = Device::Unknown;
        /// The fixed row the report matched: fixedRowCode().
        std::uint8_t fixedRow = 0;
        /// Which value tables the report was explained with (BusTraffic keeps them).
        std::uint16_t tables = 0;
    };

    /// Appends the row of `event` (its time to the millisecond, port, direction, device, the
    /// code of its fixed row, and its bytes copied unchanged), explained with value tables
    /// `tables`. Throws std::bad_alloc when memory runs out, leaving the store as it was.
    void append(const BusEvent& event, std::uint16_t tables);

    std::size_t size() const { return m_heads.size(); }
    /// Row `index` (< size()); the views stay valid for the store's life.
    const Head& head(std::size_t index) const { return m_heads[index]; }
    std::string_view raw(std::size_t index) const { return m_raw.line(index); }

private:
    std::deque<Head> m_heads;
    LineStore m_raw;
};

/// The one-byte code of a fixed row: 0 for none, else 1 + the row's place in the credit,
/// dispense and status tables, taken from where the row is (a match holds the tables' own
/// rows). A row that is none of the tables' also gives 0.
std::uint8_t fixedRowCode(const CodeRowMatch& row) noexcept;

/// The message of the row a code stands for; empty for 0 or an unknown code.
std::string_view fixedMessageText(std::uint8_t code) noexcept;

} // namespace korvex
