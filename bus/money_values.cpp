/*
 * Turns the data bytes of coin and bill SETUP replies into tables of the value of each type, and
 * puts values, currencies and origins into words. The fault functions list what is wrong with a
 * reply; coinValuesFromSetup and billValuesFromSetup give a table only when that list is empty,
 * while readCoinSetup and readBillSetup read without judging. Two-byte numbers are taken high byte
 * first. ValueTables::assumed supplies fixed amounts instead, each marked as assumed.
 */
#include "bus/money_values.h"

#include "bus/hex_digits.h"

namespace korvex {

namespace {

// This credit marks a token instead of an amount, so the largest credit that counts as money is
// 254.
constexpr std::uint8_t kVendTokenCredit = 0xFF;

// Two decimal places make the units cents: 25 is 0.25. The last field marks the value as assumed.
TypeValue assumedValue(std::uint64_t cents) {
    return {TypeValue::Kind::Money, {cents, 2}, true};
}

// The credits left out of a short reply count as zero.
ValueTable fromCredits(std::span<const std::uint8_t> credits, const SetupOrigin& origin) {
    ValueTable table;
    table.setup = origin;
    // The loop stops at the shorter of table and reply, so surplus credits are ignored.
    for (std::size_t type = 0; type < kTypeCount && type < credits.size(); ++type) {
        // Credit FFh must be tested before the non-zero case, or it would count as 255 units of
        // money. Otherwise the amount is credit x scaling: credit 5, scaling 5 and 2 decimals give
        // 25 units, 0.25.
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

// Needs at least three bytes; 18h 40h in bytes 1 and 2 gives 1840h.
std::uint16_t currencyOf(std::span<const std::uint8_t> data) {
    return static_cast<std::uint16_t>(data[1] << 8 | data[2]);
}

// Lengths 9 and 23 give "only 9 of 23 data bytes"; a reply that is too long gets no "only".
std::string lengthFault(std::size_t length, std::size_t full) {
    return (length < full ? "only " : "") + std::to_string(length) + " of " + std::to_string(full) +
           " data bytes";
}

// The faults both devices' SETUP replies can have, after the length and the level.
void addCommonFaults(std::vector<std::string>& faults, std::uint16_t currency, unsigned scaling,
                     unsigned decimals) {
    // The first digit says how the others read: 0 a telephone country code, 1 ISO 4217.
    if (currency >> 12 > 1)
        faults.push_back("currency code " + describeCurrency(currency) +
                         " (its first digit is 0 or 1)");
    // A factor of 0 would make each money value in fromCredits 0.
    if (scaling == 0)
        faults.push_back("scaling factor 0");
    if (decimals > kMaxSetupDecimals)
        faults.push_back(std::to_string(decimals) + " decimal places (at most " +
                         std::to_string(kMaxSetupDecimals) + ")");
}

} // namespace

// A type past the table gets the same default value as a type whose credit is 00h.
TypeValue ValueTable::value(unsigned type) const noexcept {
    return type < kTypeCount ? values[type] : TypeValue{};
}

// The index is the type number and the argument is cents. Coin type 3 is not set and keeps the
// default value, and no setup is stored, which describeOrigin reports as "assumed".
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

// A fault does not end the checks, so one reply can give several. Bytes 0 to 4 are read even after
// a length fault: the caller must pass at least 5.
std::vector<std::string> changerSetupFaults(std::span<const std::uint8_t> data) {
    std::vector<std::string> faults;
    if (data.size() != kChangerSetupLength)
        faults.push_back(lengthFault(data.size(), kChangerSetupLength));
    if (data[0] != 2 && data[0] != 3)
        faults.push_back("feature level " + std::to_string(data[0]) + " (a changer's is 2 or 3)");
    addCommonFaults(faults, currencyOf(data), data[3], data[4]);
    return faults;
}

std::vector<std::string> validatorSetupFaults(std::span<const std::uint8_t> data) {
    std::vector<std::string> faults;
    if (data.size() != kValidatorSetupLength)
        faults.push_back(lengthFault(data.size(), kValidatorSetupLength));
    if (data[0] != 1 && data[0] != 2)
        faults.push_back("feature level " + std::to_string(data[0]) + " (a validator's is 1 or 2)");
    // The scaling factor takes two bytes here, so 00h 64h is 100 and the decimal places move to
    // byte 5; at least 6 bytes are needed.
    addCommonFaults(faults, currencyOf(data), static_cast<unsigned>(data[3] << 8 | data[4]),
                    data[5]);
    return faults;
}

// The credits start at byte 7, so `data` must hold at least 7 bytes; with exactly 7, each type
// keeps its default value.
ValueTable readCoinSetup(std::span<const std::uint8_t> data) {
    const SetupOrigin origin{data[0], currencyOf(data), data[3], data[4]};
    return fromCredits(data.subspan(7), origin);
}

// The credits start at byte 11, so at least 11 bytes are needed; bytes 6 to 10 are not read here.
ValueTable readBillSetup(std::span<const std::uint8_t> data) {
    const SetupOrigin origin{data[0], currencyOf(data),
                             static_cast<std::uint16_t>(data[3] << 8 | data[4]), data[5]};
    return fromCredits(data.subspan(11), origin);
}

std::optional<ValueTable> coinValuesFromSetup(std::span<const std::uint8_t> data) {
    // The length is tested first, so a short reply is turned away before changerSetupFaults
    // indexes into it.
    if (data.size() != kChangerSetupLength || !changerSetupFaults(data).empty())
        return std::nullopt;
    return readCoinSetup(data);
}

std::optional<ValueTable> billValuesFromSetup(std::span<const std::uint8_t> data) {
    // The same order as for coins: length first, then the checks that index into the data.
    if (data.size() != kValidatorSetupLength || !validatorSetupFaults(data).empty())
        return std::nullopt;
    return readBillSetup(data);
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

// Takes four bits at a time from the top and keeps leading zeros: 1840h reads "1840h (ISO 4217
// numeric 840)".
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
    // Any other leading digit leaves the bare code; addCommonFaults puts this text into its
    // currency fault.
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
