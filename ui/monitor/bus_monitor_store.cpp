/*
 * Keeps each bus event as a small head and its raw bytes in two parallel containers that share an
 * index, and packs the matched fixed row into one byte. That code counts from 1 through the
 * credit, dispense and status tables laid end to end: fixedRowCode() derives it from a pointer's
 * position, and fixedMessageText() turns it back into the message.
 */
#include "ui/monitor/bus_monitor_store.h"

#include <chrono>
#include <functional>
#include <optional>

namespace korvex {

namespace {

constexpr std::size_t kFixedRows =
    kCreditTable.size() + kDispenseTable.size() + kStatusTable.size();
static_assert(kFixedRows < 255, "a fixed message code fits in one byte");

// Expects index below kFixedRows; each subtraction turns it into a place counted from the next
// table's start.
std::string_view messageAt(std::size_t index) {
    if (index < kCreditTable.size())
        return kCreditTable[index].message;
    index -= kCreditTable.size();
    if (index < kDispenseTable.size())
        return kDispenseTable[index].message;
    return kStatusTable[index - kDispenseTable.size()].message;
}

// The place of `row` in `table`, when it is one of its rows.
template <typename Row, std::size_t N>
std::optional<std::size_t> placeIn(const std::array<Row, N>& table, const Row* row) {
    // Pointers into different arrays have no order of their own; std::less gives one.
    const std::less<const Row*> before;
    if (before(row, table.data()) || !before(row, table.data() + N))
        return std::nullopt;
    return static_cast<std::size_t>(row - table.data());
}

} // namespace

void BusMonitorStore::append(const BusEvent& event, std::uint16_t tables) {
    Head head;
    head.msecsSinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(event.arrival.wall.time_since_epoch())
            .count();
    head.port = static_cast<std::uint8_t>(event.port);
    head.direction = event.direction;
    head.device = event.explanation.device;
    head.fixedRow = fixedRowCode(event.fixedRow);
    head.tables = tables;
    // The deque grows first: a line store cannot take a line back.
    m_heads.push_back(head);
    try {
        m_raw.append(event.bytes);
    } catch (...) {
        // Takes the head back so that both containers keep the same length and an index names the
        // same event in each.
        m_heads.pop_back();
        throw;
    }
}

std::uint8_t fixedRowCode(const CodeRowMatch& row) noexcept {
    std::optional<std::size_t> place;
    if (row.credit) {
        place = placeIn(kCreditTable, row.credit);
    } else if (row.status) {
        if ((place = placeIn(kDispenseTable, row.status)))
            *place += kCreditTable.size();
        else if ((place = placeIn(kStatusTable, row.status)))
            *place += kCreditTable.size() + kDispenseTable.size();
    }
    // Shifted by one so that 0 can mean no row: the first dispense row gets kCreditTable.size() +
    // 1.
    return place ? static_cast<std::uint8_t>(*place + 1) : 0;
}

std::string_view fixedMessageText(std::uint8_t code) noexcept {
    if (code == 0 || code > kFixedRows)
        return {};
    return messageAt(code - 1u);
}

} // namespace korvex
