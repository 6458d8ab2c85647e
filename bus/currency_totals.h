#pragma once

#include "bus/money.h"
#include "bus/report_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

/// The secure money counted in one currency, and whose values it was counted with.
struct CurrencyTotal {
    /// The currency code of the SETUP replies the values came from; empty for korvex's assumed
    /// table, whose currency no reply stated.
    std::optional<std::uint16_t> currency;
    bool changerSetup = false;   // counted coins valued by the changer's SETUP reply
    bool validatorSetup = false; // counted bills valued by the validator's SETUP reply
    std::string secure;          // the sum as a decimal text, "1000.45"

    friend bool operator==(const CurrencyTotal&, const CurrencyTotal&) = default;
};

/// Sums of money kept apart by currency: amounts of different currencies are never added.
class CurrencyTotals {
public:
    /// Adds `amount`, valued from the assumed table (`currency` empty) or from `device`'s SETUP
    /// reply stating `currency`.
    void add(const MoneyAmount& amount, std::optional<std::uint16_t> currency, Device device);

    /// One total per currency, in the order each was first counted; none before any money.
    std::vector<CurrencyTotal> totals() const;

private:
    struct Entry {
        std::optional<std::uint16_t> currency;
        bool changerSetup = false;
        bool validatorSetup = false;
        MoneyTotal sum;
    };
    std::vector<Entry> m_entries;
};

/// Where a total's values come from, as shown to people: "assumed values", "currency 1978h,
/// changer SETUP", "currency 1840h, changer and validator SETUP".
std::string totalSource(const CurrencyTotal& total);

/// Every total as "AMOUNT (SOURCE)", joined by "; "; "0.00" when there is none.
std::string totalsText(const std::vector<CurrencyTotal>& totals);

} // namespace korvex
