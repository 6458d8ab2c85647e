#include "money.h"

namespace korvex {

std::string formatMoney(const MoneyAmount&) {
    return {};
}

void MoneyTotal::add(const MoneyAmount&) {}

std::string MoneyTotal::text(std::uint8_t) const {
    return {};
}

} // namespace korvex
