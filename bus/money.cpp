#include "bus/money.h"

#include <algorithm>

namespace korvex {

namespace {

// The sum of two unsigned decimal digit strings (no sign, no point).
std::string addDigits(const std::string& a, const std::string& b) {
    std::string sum;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
        int digit = carry;
        if (i < a.size())
            digit += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            digit += b[b.size() - 1 - i] - '0';
        sum += static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return sum;
}

// Digits with a point set before the last `decimals` of them, padded with leading zeros so
// that one digit stands before the point.
std::string placePoint(std::string digits, std::size_t decimals) {
    if (digits.size() < decimals + 1)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    if (decimals > 0)
        digits.insert(digits.size() - decimals, 1, '.');
    return digits;
}

} // namespace

std::string formatMoney(const MoneyAmount& amount) {
    return placePoint(std::to_string(amount.units), amount.decimals);
}

void MoneyTotal::add(const MoneyAmount& amount) {
    if (amount.decimals > m_decimals) {
        if (m_digits != "0")
            m_digits.append(amount.decimals - m_decimals, '0');
        m_decimals = amount.decimals;
    }
    m_digits = addDigits(m_digits, std::to_string(amount.units) +
                                       std::string(m_decimals - amount.decimals, '0'));
    m_digits.erase(0, std::min(m_digits.find_first_not_of('0'), m_digits.size() - 1));
    m_empty = false;
}

std::string MoneyTotal::text(std::uint8_t minimumDecimals) const {
    std::string digits = m_digits;
    if (minimumDecimals > m_decimals && digits != "0")
        digits.append(minimumDecimals - m_decimals, '0');
    return placePoint(std::move(digits), std::max(minimumDecimals, m_decimals));
}

} // namespace korvex
