#pragma once

#include "bus/money.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

/// The coin values of a changer SETUP reply: `data` is the reply without its address byte.
/// Only a reply of exactly 23 data bytes with a non-zero scaling factor (Z4) gives values;
/// value = credit (Z8-Z23) x scaling / 10^decimals (Z5), credit FFh a vend token, credit 00h
/// (a type the changer does not use) Unknown. Nothing for any other reply.
std::optional<ValueTable> coinValuesFromSetup(std::span<const std::uint8_t> data);

/// The bill values of a validator SETUP reply (27 data bytes, scaling Z4-Z5 not zero,
/// decimals Z6, credits Z12-Z27), on the same rules as coinValuesFromSetup.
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
