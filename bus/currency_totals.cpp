/*
 * Keeps one running sum per currency and turns the sums into text. Each amount goes to the entry
 * with its currency, made on first use; totals() copies the entries out, and totalsText() joins
 * them, taking each source from totalSource().
 */
#include "bus/currency_totals.h"

#include "bus/hex_digits.h"

namespace korvex {

void CurrencyTotals::add(const MoneyAmount& amount, std::optional<std::uint16_t> currency,
                         Device device) {
    Entry* entry = nullptr;
    for (Entry& candidate : m_entries) {
        // Two empty optionals compare equal, so all assumed-table money shares one entry, apart
        // from every stated currency.
        if (candidate.currency == currency)
            entry = &candidate;
    }
    if (!entry)
        entry = &m_entries.emplace_back(Entry{currency, false, false, {}});
    // Flags only ever turn on, so a currency counted from both devices ends with both set; assumed
    // values set neither.
    if (currency) {
        entry->changerSetup = entry->changerSetup || device == Device::Changer;
        entry->validatorSetup = entry->validatorSetup || device == Device::Validator;
    }
    entry->sum.add(amount);
}

std::vector<CurrencyTotal> CurrencyTotals::totals() const {
    std::vector<CurrencyTotal> totals;
    for (const Entry& entry : m_entries)
        totals.push_back(
            {entry.currency, entry.changerSetup, entry.validatorSetup, entry.sum.text(0)});
    return totals;
}

std::string totalSource(const CurrencyTotal& total) {
    if (!total.currency)
        return "assumed values";
    std::string text = "currency ";
    // High byte first: 0x1978 gives 19, then 78.
    appendHexByte(text, static_cast<unsigned char>(*total.currency >> 8));
    appendHexByte(text, static_cast<unsigned char>(*total.currency & 0xFF));
    text += "h, ";
    if (total.changerSetup && total.validatorSetup)
        text += "changer and validator";
    else
        text += total.changerSetup ? "changer" : "validator";
    return text + " SETUP";
}

std::string totalsText(const std::vector<CurrencyTotal>& totals) {
    if (totals.empty())
        return "0.00";
    std::string text;
    for (const CurrencyTotal& total : totals) {
        // Empty text marks the first total, which gets no separator.
        if (!text.empty())
            text += "; ";
        text += total.secure + " (" + totalSource(total) + ")";
    }
    return text;
}

} // namespace korvex
