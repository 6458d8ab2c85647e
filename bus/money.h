#pragma once

#include <cstdint>
#include <string>

namespace korvex {

/// An exact amount of money: `units` of 10^-`decimals` of the currency (credit x scaling of a
/// SETUP reply, `decimals` its decimal places). No floating point anywhere.
struct MoneyAmount {
    std::uint64_t units = 0;
    std::uint8_t decimals = 0;

    friend bool operator==(const MoneyAmount&, const MoneyAmount&) = default;
};

/// The amount as a decimal string with exactly `decimals` digits after the point ("0.25",
/// "1.00"; "5" for 0 decimals), always a digit before the point. Exact for every value.
std::string formatMoney(const MoneyAmount& amount);

/// A running sum of amounts that may carry different decimal places (a SETUP seen mid-session
/// may change them). Exact and without overflow: the sum is kept as decimal digits.
class MoneyTotal {
public:
    void add(const MoneyAmount& amount);

    bool empty() const noexcept { return m_empty; }

    /// The sum as a decimal string with as many digits after the point as the finest amount
    /// added, and at least `minimumDecimals` ("0.00" for an empty total and 2).
    std::string text(std::uint8_t minimumDecimals) const;

private:
    std::string m_digits = "0"; // the sum in units of 10^-m_decimals, no leading zeros
    std::uint8_t m_decimals = 0;
    bool m_empty = true;
};

} // namespace korvex
