/*
 * Finds a report's fixed row by its first eight characters. A linear search over the three tables
 * returns the first equal head, and a compile-time check proves that no head is repeated, so the
 * table order does not decide the result.
 */
#include "bus/code_tables.h"

#include "bus/trim_spaces.h"

namespace korvex {

namespace {

template <typename Table>
constexpr void collectHeads(const Table& table, std::array<std::string_view, 60>& heads,
                            std::size_t& count) {
    for (const auto& row : table)
        heads[count++] = row.codeHead;
}

// A head that is empty, longer than eight characters or framed by spaces could never be
// taken from a chunk, and a repeated head would shadow a later row.
constexpr bool headsAreUsableAndDistinct() {
    std::array<std::string_view, 60> heads{};
    std::size_t count = 0;
    collectHeads(kCreditTable, heads, count);
    collectHeads(kDispenseTable, heads, count);
    collectHeads(kStatusTable, heads, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view head = heads[i];
        if (head.empty() || head.size() > 8 || head.front() == ' ' || head.back() == ' ')
            return false;
        for (std::size_t j = i + 1; j < count; ++j) {
            if (heads[j] == head)
                return false;
        }
    }
    // The rows must fill the array exactly: 17 + 23 + 20 = 60. After a row is added or removed,
    // the 60 has to change here and in collectHeads(), or the build fails.
    return count == heads.size();
}

static_assert(headsAreUsableAndDistinct(), "every code head must be usable and unique");

} // namespace

CodeRowMatch findCodeRow(std::string_view codeHead) noexcept {
    for (const CreditRow& row : kCreditTable) {
        if (row.codeHead == codeHead)
            return {&row, nullptr};
    }
    for (const StatusRow& row : kDispenseTable) {
        if (row.codeHead == codeHead)
            return {nullptr, &row};
    }
    for (const StatusRow& row : kStatusTable) {
        if (row.codeHead == codeHead)
            return {nullptr, &row};
    }
    return {};
}

std::string_view codeHeadOf(std::string_view report) noexcept {
    constexpr std::size_t kCodeHeadWidth = 8;
    // A shorter report is taken whole. Trimming lets `08 01` with spaces after it match its
    // five-character row, while `08 01 50` keeps all eight characters and matches none.
    return trimSpaces(report.substr(0, kCodeHeadWidth));
}

CodeRowMatch fixedRowOf(std::string_view report) noexcept {
    return findCodeRow(codeHeadOf(report));
}

} // namespace korvex
