/*
 * Maps the start of a report, hex pairs as text, to a fixed message through three constant tables.
 * codeHeadOf() cuts the key from the report, findCodeRow() looks it up, and fixedRowOf() does both
 * in one call. The result points to the matching row. Credit rows also carry a denomination and a
 * dollar value, which dispense and status rows lack.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvex {

/// The ten denominations the credit rows name: five coins, then five bills.
enum class Denomination : std::uint8_t {
    // Several code heads can lead to one denomination: 08 50 00, 08 50 06 and 08 40 4C are all
    // nickels, told apart by the tube state in their texts.
    Nickel,
    Dime,
    Quarter,
    // Worth 1.0 like OneDollar, so the credit value alone does not tell this coin from the bill.
    CanadianDollar,
    CanadianTwoDollar,
    OneDollar,
    TwoDollar,
    FiveDollar,
    TenDollar,
    TwentyDollar,
};

// Written by hand as one more than TwentyDollar (9): a new denomination needs it raised, and the
// enumerators have to run from 0 without gaps.
inline constexpr std::size_t kDenominationCount = 10;

/// A credit-table row: a coin or bill received.
struct CreditRow {
    // Compared as exact text, so the hex digits must be upper case with single spaces between
    // pairs. It can have at most eight characters, the width codeHeadOf() cuts; code_tables.cpp
    // checks that length at compile time.
    std::string_view codeHead;
    Denomination denomination;
    std::string_view rowText;
    // Carries no currency: Canadian coins and the dollar bills share one scale. 0.05 and 0.10 have
    // no exact binary form, so long sums of them drift.
    float creditValue; // dollars
    std::string_view message;
};

/// A dispense-table or status-table row.
struct StatusRow {
    // Must differ from every other head in the three tables, since a lookup stops at the first
    // match.
    std::string_view codeHead;
    std::string_view statusText;
    // Repeats the row's head in parentheses, so the two have to change together. It tells apart
    // rows that share a statusText, such as the three for dispensing a nickel.
    std::string_view message;
};

// clang-format off
inline constexpr std::array<CreditRow, 17> kCreditTable{{
    {"08 50 00", Denomination::Nickel, "Nickel (Tube Low)", 0.05f, "Received a Nickel, Warning Nickel Tube Low"},
    {"08 50 06", Denomination::Nickel, "Nickel received", 0.05f, "Received a Nickel"},
    {"08 40 4C", Denomination::Nickel, "Nickel received (Tube Full)", 0.05f, "Received a Nickel, Nickel Tube Full"},
    {"08 51 00", Denomination::Dime, "Dime (Tube Low)", 0.10f, "Received a Dime, Warning Dime Tube Low"},
    {"08 51 08", Denomination::Dime, "Dime received ", 0.10f, "Received a Dime"},
    {"08 41 6B", Denomination::Dime, "Dime received (Tube Full)", 0.10f, "Received a Dime, Dime Tube Full"},
    {"08 52 00", Denomination::Quarter, "Quarter (Tube Low)", 0.25f, "Received a Quarter, Warning Quarter Tube Low"},
    {"08 52 06", Denomination::Quarter, "Quarter ", 0.25f, "Received a Quarter"},
    {"08 42 4B", Denomination::Quarter, "Quarter (Tube Full)", 0.25f, "Received a Quarter, Quarter Tube Full"},
    {"08 42 15", Denomination::Quarter, "Quarter received (Tube Full)", 0.25f, "Received a Quarter, Quarter Tube Full"},
    {"08 44 00", Denomination::CanadianDollar, "Canadian Dollar ", 1.0f, "Received a Canadian Dollar Coin"},
    {"08 45 00", Denomination::CanadianTwoDollar, "Canadian Two Dollar", 2.0f, "Received a Canadian Two Dollar Coin"},
    {"30 80 09", Denomination::OneDollar, "$1", 1.0f, "Received a One Dollar Bill - ($1)"},
    {"30 81 09", Denomination::TwoDollar, "$2", 2.0f, "Received a Two Dollar Bill - ($2)"},
    {"30 82 09", Denomination::FiveDollar, "$5", 5.0f, "Received a Five Dollar Bill - ($5)"},
    {"30 83 09", Denomination::TenDollar, "$10", 10.0f, "Received a Ten Dollar Bill - ($10)"},
    {"30 84 09", Denomination::TwentyDollar, "$20", 20.0f, "Received a Twenty Dollar Bill - ($20)"},
}};

// Only the third bytes listed are found: 08 90 06 has a row, 08 90 07 has none. The two-byte heads
// at the end match only when nothing but spaces follows them within the report's first eight
// characters.
inline constexpr std::array<StatusRow, 23> kDispenseTable{{
    {"08 90 00", "Dispensing Nickel", "Dispensing Nickel - Code (08 90 00) "},
    {"08 90 06", "Dispensing Nickel", "Dispensing Nickel - Code (08 90 06)"},
    {"08 90 4C", "Dispensing Nickel", "Dispensing Nickel - Code (08 90 4C)"},
    {"08 91 00", "Dispensing Dime", "Dispensing Dime - Code (08 91 00)"},
    {"08 91 08", "Dispensing Dime", "Dispensing Dime - Code (08 91 08)"},
    {"08 91 6B", "Dispensing Dime", "Dispensing Dime - Code (08 91 6B)"},
    {"08 92 00", "Dispensing Quarter", "Dispensing Quarter - Code (08 92 00)"},
    {"08 92 06", "Dispensing Quarter", "Dispensing Quarter - Code (08 92 06)"},
    {"08 92 4B", "Dispensing Quarter", "Dispensing Quarter - Code (08 92 4B)"},
    {"08 92 15", "Dispensing Quarter", "Dispensing Quarter - Code (08 92 15)"},
    {"08 70 00", "Nickel rejected", "Nickel rejected - Code (08 70 00)"},
    {"08 70 06", "Nickel rejected", "Nickel rejected - Code (08 70 06)"},
    {"08 70 4C", "Nickel rejected", "Nickel rejected - Code (08 70 4C)"},
    {"08 71 00", "Dime rejected", "Dime rejected - Code (08 71 00)"},
    {"08 71 08", "Dime rejected", "Dime rejected - Code (08 71 08)"},
    {"08 71 6B", "Dime rejected", "Dime rejected - Code (08 71 6B)"},
    {"08 72 00", "Quarter rejected", "Quarter rejected - Code (08 72 00)"},
    {"08 72 06", "Quarter rejected", "Quarter rejected - Code (08 72 06)"},
    {"08 72 4B", "Quarter rejected", "Quarter rejected - Code (08 72 4B)"},
    {"08 74 00", "Dollar Coin rejected", "Dollar Coin rejected - Code (08 74 00)"},
    {"08 75 00", "Two Dollar Coin rejected", "Two Dollar Coin rejected - Code (08 75 00)"},
    {"08 01", "Coin Returned", "Coin Returned - Code (08 01)"},
    {"08 21", "Bad Coin or Slug", "Coin Returned - Code (08 21)"},
}};

// Rows with 08 are the changer's and rows with 30 the validator's. A code without a row, such as
// 08 0B or 30 09, gives an empty match; BusState follows these two by their codes instead.
inline constexpr std::array<StatusRow, 20> kStatusTable{{
    {"08 03", "No credit", "No credit- Code (08 03)"},
    {"08 04", "Defective sensor", "Defective sensor - Code (08 04)"},
    {"08 05", "Double Arrival", "Double Arrival - Code (08 05)"},
    {"08 06", "Acceptor unplugged", "Acceptor unplugged - Code (08 06)"},
    {"08 07", "Tube Jam", "Tube Jam - Code (08 07)"},
    {"08 08", "Checksum error", "Checksum error - Code (08 08)"},
    {"08 09", "Routing error", "Routing error - Code (08 09)"},
    {"08 0A", "Changer busy", "Changer busy - Code (08 0A)"},
    {"08 0C", "Coin jam", "Coin jam - Code (08 0C)"},
    {"30 01", "Defective motor", "Defective motor - Code (30 01)"},
    {"30 02", "Sensor problem", "Sensor problem - Code (30 02)"},
    {"30 03", "Validator Busy", "Validator Busy - Code (30 03)"},
    {"30 04", "ROM Checksum Error", "ROM Checksum Error - Code (30 04)"},
    {"30 05", "Validator jammed", "Validator jammed - Code (30 05)"},
    {"30 06", "Validator was reset", "Validator was reset - Code (30 06)"},
    {"30 07", "Bill Removed", "Bill Removed - Code (30 07)"},
    {"30 08", "Cash box out of position", "Cash box out of position - Code (30 08)"},
    {"30 0A", "Invalid escrow request", "Invalid escrow request - Code (30 0A)"},
    {"30 0B", "Bill rejected", "Bill rejected - Code (30 0B)"},
    {"30 14", "Bill not accepted", "Bill not accepted - Code (30 14)"},
}};
// clang-format on

/// The row a code head names: at most one of the two is set; both null when none matches.
struct CodeRowMatch {
    // Null unless a credit row matched, so test it before use. It points into a constant table and
    // stays valid for the whole run, in a copied match too.
    const CreditRow* credit = nullptr;
    // Set for a dispense row as well as for a status row; the match has no mark of which table it
    // was.
    const StatusRow* status = nullptr;
};

/// Looks `codeHead` up in the credit, dispense and status tables, in that order and in row
/// order; a row matches only on exact equality (length and case included).
CodeRowMatch findCodeRow(std::string_view codeHead) noexcept;

/// A report's code head: its first eight characters, spaces trimmed at both ends.
std::string_view codeHeadOf(std::string_view report) noexcept;

/// The fixed row that `report`'s code head matches: findCodeRow(codeHeadOf(report)).
CodeRowMatch fixedRowOf(std::string_view report) noexcept;

} // namespace korvex
