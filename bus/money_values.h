#pragma once

#include "bus/money.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvex {

/// Coin types and bill types run from 0 to 15.
inline constexpr std::size_t kTypeCount = 16;

/// Data bytes (after the address) of the SETUP replies whose money values are adopted.
inline constexpr std::size_t kChangerSetupLength = 23;
inline constexpr std::size_t kValidatorSetupLength = 27;

/// What one coin or bill type is worth.
struct TypeValue {
    enum class Kind : std::uint8_t {
        Unknown,   // no value known: shown as "value unknown", never counted
        Money,     // `amount` holds it
        VendToken, // credit FFh in a SETUP reply: worth one vend, no money value
    };
    Kind kind = Kind::Unknown;
    MoneyAmount amount;
    bool assumed = false; // from korvex's assumed table, not from a SETUP reply

    friend bool operator==(const TypeValue&, const TypeValue&) = default;
};

/// The SETUP reply fields a value table was taken from.
struct SetupOrigin {
    std::uint8_t featureLevel = 0;
    std::uint16_t currencyCode = 0; // Z2-Z3 as one number, e.g. 0x1840 (ISO 4217 USD)
    std::uint16_t scaling = 0;
    std::uint8_t decimals = 0;
};

/// The values of the 16 coin types or the 16 bill types, and where they came from.
struct ValueTable {
    std::array<TypeValue, kTypeCount> values{};
    /// Set when the table comes from a SETUP reply; empty for the assumed table.
    std::optional<SetupOrigin> setup;

    /// The value of `type`; Unknown for a type of 16 or more.
    TypeValue value(unsigned type) const noexcept;
};

/// The coin values and the bill values in effect.
struct ValueTables {
    ValueTable coins;
    ValueTable bills;

    /// korvex's assumed table, every value marked assumed, two decimal places: coins 0 = 0.05,
    /// 1 = 0.10, 2 = 0.25, 4 = 1.00, 5 = 2.00; bills 0 = 1.00, 1 = 2.00, 2 = 5.00, 3 = 10.00,
    /// 4 = 20.00. Every other type is Unknown.
    static ValueTables assumed();
};

/// Most decimal places a SETUP reply's values are taken with.
inline constexpr std::uint8_t kMaxSetupDecimals = 4;

/// Why the money values of a changer SETUP reply (`data`: the reply without its address byte)
/// cannot be adopted, one reason a text, in byte order: not exactly 23 data bytes ("only 12 of
/// 23 data bytes"), a feature level other than 2 or 3, a currency code whose first hex digit is
/// neither 0 nor 1, scaling factor (Z4) 0, more than kMaxSetupDecimals decimal places (Z5).
/// Empty when the values can be adopted. `data` must hold at least 5 bytes.
std::vector<std::string> changerSetupFaults(std::span<const std::uint8_t> data);

/// The same for a validator SETUP reply: 27 data bytes, feature level 1 or 2, the currency
/// code's first digit 0 or 1, scaling (Z4-Z5) not 0, decimals (Z6) at most kMaxSetupDecimals.
/// `data` must hold at least 6 bytes.
std::vector<std::string> validatorSetupFaults(std::span<const std::uint8_t> data);

/// The coin values a changer SETUP reply states, read whatever its faults: `data` is the reply
/// without its address byte, at least 7 bytes, the credits it leaves out counting as zero.
/// value = credit (Z8-Z23) x scaling (Z4) / 10^decimals (Z5), credit FFh a vend token, credit
/// 00h (a type the changer does not use) Unknown.
ValueTable readCoinSetup(std::span<const std::uint8_t> data);

/// The bill values a validator SETUP reply states (scaling Z4-Z5, decimals Z6, credits
/// Z12-Z27), on the same rules; `data` at least 11 bytes.
ValueTable readBillSetup(std::span<const std::uint8_t> data);

/// The coin values of a changer SETUP reply when they can be adopted (no changerSetupFaults);
/// nothing otherwise.
std::optional<ValueTable> coinValuesFromSetup(std::span<const std::uint8_t> data);

/// The bill values of a validator SETUP reply when they can be adopted; nothing otherwise.
std::optional<ValueTable> billValuesFromSetup(std::span<const std::uint8_t> data);

/// "0.25", "0.25, assumed", "vend token" or "value unknown": the value as shown to people.
std::string describeValue(const TypeValue& value);

/// A SETUP currency code as shown to people: "1840h (ISO 4217 numeric 840)", "0001h
/// (telephone country code 001)", or just the code for any other leading digit.
std::string describeCurrency(std::uint16_t code);

/// Where a table's values come from: "assumed", or "SETUP reply: feature level 3, currency
/// 1840h (ISO 4217 numeric 840), scaling factor 5, 2 decimal places".
std::string describeOrigin(const ValueTable& table);

} // namespace korvex
