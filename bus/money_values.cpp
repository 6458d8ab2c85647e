#include "money_values.h"

namespace korvex {

TypeValue ValueTable::value(unsigned type) const noexcept {
    return type < kTypeCount ? values[type] : TypeValue{};
}

ValueTables ValueTables::assumed() {
    return {};
}

std::optional<ValueTable> coinValuesFromSetup(std::span<const std::uint8_t>) {
    return std::nullopt;
}

std::optional<ValueTable> billValuesFromSetup(std::span<const std::uint8_t>) {
    return std::nullopt;
}

std::string describeValue(const TypeValue&) {
    return {};
}

} // namespace korvex
