#include "ui/monitor/bus_monitor_store.h"

#include "bus/code_tables.h"

namespace korvex {

namespace {

constexpr std::size_t kFixedRows =
    kCreditTable.size() + kDispenseTable.size() + kStatusTable.size();
static_assert(kFixedRows < 255, "a fixed message code fits in one byte");

std::string_view messageAt(std::size_t index) {
    if (index < kCreditTable.size())
        return kCreditTable[index].message;
    index -= kCreditTable.size();
    if (index < kDispenseTable.size())
        return kDispenseTable[index].message;
    return kStatusTable[index - kDispenseTable.size()].message;
}

} // namespace

void BusMonitorStore::append(const Head& head, std::string_view raw) {
    // The deque grows first: a line store cannot take a line back.
    m_heads.push_back(head);
    try {
        m_raw.append(raw);
    } catch (...) {
        m_heads.pop_back();
        throw;
    }
}

std::uint8_t fixedMessageCode(std::string_view message) noexcept {
    if (message.empty())
        return 0;
    for (std::size_t i = 0; i < kFixedRows; ++i) {
        const std::string_view row = messageAt(i);
        if (row.data() == message.data() && row.size() == message.size())
            return static_cast<std::uint8_t>(i + 1);
    }
    for (std::size_t i = 0; i < kFixedRows; ++i) {
        if (messageAt(i) == message)
            return static_cast<std::uint8_t>(i + 1);
    }
    return 0;
}

std::string_view fixedMessageText(std::uint8_t code) noexcept {
    if (code == 0 || code > kFixedRows)
        return {};
    return messageAt(code - 1u);
}

} // namespace korvex
