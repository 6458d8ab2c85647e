#include "bus/money_values.h"

#include "bus/hex_digits.h"

namespace korvex {

namespace {

constexpr std::uint8_t kVendTokenCredit = 0xFF;

TypeValue assumedValue(std::uint64_t cents) {
    return {TypeValue::Kind::Money, {cents, 2}, true};
}

ValueTable fromCredits(std::span<const std::uint8_t> credits, const SetupOrigin& origin) {
    ValueTable table;
    table.setup = origin;
    for (std::size_t type = 0; type < kTypeCount; ++type) {
        const std::uint8_t credit = credits[type];
        if (credit == kVendTokenCredit)
            table.values[type] = {TypeValue::Kind::VendToken, {}, false};
        else if (credit != 0)
            table.values[type] = {
                TypeValue::Kind::Money,
                {static_cast<std::uint64_t>(credit) * origin.scaling, origin.decimals},
                false};
        // credit 00h: a type the device does not use; its value stays unknown
    }
    return table;
}

} // namespace

TypeValue ValueTable::value(unsigned type) const noexcept {
    return type < kTypeCount ? values[type] : TypeValue{};
}

ValueTables ValueTables::assumed() {
    ValueTables tables;
    tables.coins.values[0] = assumedValue(5);
    tables.coins.values[1] = assumedValue(10);
    tables.coins.values[2] = assumedValue(25);
    tables.coins.values[4] = assumedValue(100);
    tables.coins.values[5] = assumedValue(200);
    tables.bills.values[0] = assumedValue(100);
    tables.bills.values[1] = assumedValue(200);
    tables.bills.values[2] = assumedValue(500);
    tables.bills.values[3] = assumedValue(1000);
    tables.bills.values[4] = assumedValue(2000);
    return tables;
}

std::optional<ValueTable> coinValuesFromSetup(std::span<const std::uint8_t> data) {
    if (data.size() != kChangerSetupLength || data[3] == 0)
        return std::nullopt;
    const SetupOrigin origin{data[0], static_cast<std::uint16_t>(data[1] << 8 | data[2]), data[3],
                             data[4]};
    return fromCredits(data.subspan(7, kTypeCount), origin);
}

std::optional<ValueTable> billValuesFromSetup(std::span<const std::uint8_t> data) {
    if (data.size() != kValidatorSetupLength)
        return std::nullopt;
    const auto scaling = static_cast<std::uint16_t>(data[3] << 8 | data[4]);
    if (scaling == 0)
        return std::nullopt;
    const SetupOrigin origin{data[0], static_cast<std::uint16_t>(data[1] << 8 | data[2]), scaling,
                             data[5]};
    return fromCredits(data.subspan(11, kTypeCount), origin);
}

std::string describeValue(const TypeValue& value) {
    switch (value.kind) {
    case TypeValue::Kind::Money:
        return value.assumed ? formatMoney(value.amount) + ", assumed" : formatMoney(value.amount);
    case TypeValue::Kind::VendToken:
        return "vend token";
    case TypeValue::Kind::Unknown:
        break;
    }
    return "value unknown";
}

std::string describeCurrency(std::uint16_t code) {
    std::string digits;
    for (int shift = 12; shift >= 0; shift -= 4)
        digits += kHexDigits[(code >> shift) & 0x0F];
    const std::string text = digits + "h";
    // The leading digit says how the other three read.
    if (digits[0] == '0')
        return text + " (telephone country code " + digits.substr(1) + ")";
    if (digits[0] == '1')
        return text + " (ISO 4217 numeric " + digits.substr(1) + ")";
    return text;
}

std::string describeOrigin(const ValueTable& table) {
    if (!table.setup)
        return "assumed";
    const SetupOrigin& setup = *table.setup;
    return "SETUP reply: feature level " + std::to_string(setup.featureLevel) + ", currency " +
           describeCurrency(setup.currencyCode) + ", scaling factor " +
           std::to_string(setup.scaling) + ", " + std::to_string(setup.decimals) +
           " decimal places";
}

} // namespace korvex
