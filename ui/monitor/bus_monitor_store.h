#pragma once

#include "bus/direction.h"
#include "bus/report_item.h"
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
        /// The fixed decoder's message for the report: fixedMessageCode().
        std::uint8_t fixedMessage = 0;
        /// Which value tables the report was explained with (BusTraffic keeps them).
        std::uint16_t tables = 0;
    };

    /// Appends one row, bytes copied unchanged. Throws std::bad_alloc when memory runs out,
    /// leaving the store as it was.
    void append(const Head& head, std::string_view raw);

    std::size_t size() const { return m_heads.size(); }
    /// Row `index` (< size()); the views stay valid for the store's life.
    const Head& head(std::size_t index) const { return m_heads[index]; }
    std::string_view raw(std::size_t index) const { return m_raw.line(index); }

private:
    std::deque<Head> m_heads;
    LineStore m_raw;
};

/// The one-byte code of a fixed decoder message: 0 for none (empty), else 1 + its row's place
/// in the credit, dispense and status tables, found by the message's own storage (the decoder
/// hands out the table's text). A text that is no table's message also gives 0.
std::uint8_t fixedMessageCode(std::string_view message) noexcept;

/// The message a code stands for; empty for 0 or an unknown code.
std::string_view fixedMessageText(std::uint8_t code) noexcept;

} // namespace korvex
