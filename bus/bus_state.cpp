#include "bus/bus_state.h"

#include <algorithm>

namespace korvex {

namespace {

constexpr unsigned kChangerReset = 0x0B;
constexpr unsigned kValidatorReset = 0x06;
constexpr unsigned kValidatorDisabled = 0x09;
constexpr unsigned kBillRemovedFromEscrow = 0x07;

bool contains(const std::vector<unsigned>& codes, unsigned code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The statuses a device sends on every POLL while the condition lasts.
bool isRepeating(Device device, unsigned code) {
    if (device == Device::Changer)
        return code == 0x02 || code == 0x06 || code == 0x0A;
    if (device == Device::Validator)
        return code == 0x03 || code == 0x09 || code == 0x22 || code == 0x23 || code == 0x2A;
    return false;
}

bool isStatus(ItemKind kind) {
    return kind == ItemKind::ChangerStatus || kind == ItemKind::ValidatorStatus ||
           kind == ItemKind::RecyclerStatus;
}

bool isReset(Device device, unsigned code) {
    return (device == Device::Changer && code == kChangerReset) ||
           (device == Device::Validator && code == kValidatorReset);
}

// Coins to the cash box or a tube and bills stacked or sent to the recycler are secure money.
bool isSecure(const ReportItem& item) {
    if (!item.routing || !item.value)
        return false;
    if (item.kind == ItemKind::CoinDeposited)
        return *item.routing == Routing::CashBox || *item.routing == Routing::Tube;
    if (item.kind == ItemKind::Bill)
        return *item.routing == Routing::Stacked || *item.routing == Routing::ToRecycler;
    return false;
}

std::size_t indexOf(Device device) {
    return static_cast<std::size_t>(device);
}

std::size_t indexOf(Routing routing) {
    return static_cast<std::size_t>(routing);
}

} // namespace

BusState::BusState()
    : m_values(ValueTables::assumed()) {}

ReportExplanation BusState::observe(std::string_view report, Time time) {
    ReportExplanation explanation = explainReport(report, m_values);
    if (!explanation.busReport)
        return explanation;
    const Device device = explanation.device;
    DeviceCondition& condition = m_conditions[indexOf(device)];
    ++condition.reports;
    condition.lastReportTime = time;

    Repeats repeats{condition.continuing, {}};
    for (const ReportItem& item : explanation.items)
        takeItem(device, item, repeats, time);

    // Only a POLL reply says which repeating statuses still last; a longer reply (SETUP, ID)
    // leaves them as they were.
    if (explanation.pollReply && !explanation.items.empty()) {
        condition.continuing = repeats.seen;
        if (device == Device::Validator) {
            const bool disabledShown = std::any_of(
                explanation.items.begin(), explanation.items.end(), [](const ReportItem& item) {
                    return item.kind == ItemKind::DisabledAttempts ||
                           (item.kind == ItemKind::ValidatorStatus &&
                            item.code == kValidatorDisabled);
                });
            condition.disabled = disabledShown;
        }
    }

    if (explanation.setupValues) {
        if (device == Device::Changer)
            m_values.coins = *explanation.setupValues;
        else if (device == Device::Validator)
            m_values.bills = *explanation.setupValues;
    }
    return explanation;
}

void BusState::takeItem(Device device, const ReportItem& item, Repeats& repeats, Time time) {
    DeviceCondition& condition = m_conditions[indexOf(device)];
    switch (item.kind) {
    case ItemKind::CoinDeposited:
        ++m_coinTallies[*item.coinType].byRouting[indexOf(*item.routing)];
        m_tubeCounts[*item.coinType] = item.tubeCount;
        takeMoney(item);
        return;
    case ItemKind::CoinDispensedManually:
        m_coinTallies[*item.coinType].byRouting[indexOf(Routing::DispensedManually)] += *item.count;
        m_tubeCounts[*item.coinType] = item.tubeCount;
        return;
    case ItemKind::TubeStatus:
        m_tubeCounts[*item.coinType] = item.tubeCount;
        return;
    case ItemKind::Bill:
        ++m_billTallies[*item.billType].byRouting[indexOf(*item.routing)];
        if (*item.routing == Routing::Escrow) {
            condition.escrowBill = item.billType;
            m_escrowValue = item.value;
        } else if (*item.routing == Routing::Stacked || *item.routing == Routing::Returned ||
                   *item.routing == Routing::ToRecycler) {
            condition.escrowBill.reset();
            m_escrowValue.reset();
        }
        takeMoney(item);
        return;
    default:
        break;
    }
    if (!isStatus(item.kind) || !item.code)
        return;

    const unsigned code = *item.code;
    if (isReset(device, code)) {
        condition.resetTime = time;
        condition.escrowBill.reset();
        if (device == Device::Validator)
            m_escrowValue.reset();
        repeats.before.clear();
    }
    if (device == Device::Validator && code == kBillRemovedFromEscrow) {
        condition.escrowBill.reset();
        m_escrowValue.reset();
    }
    bool continues = false;
    if (isRepeating(device, code)) {
        continues = contains(repeats.before, code) || contains(repeats.seen, code);
        if (!contains(repeats.seen, code))
            repeats.seen.push_back(code);
    }
    if (!continues)
        ++m_statusEvents[indexOf(device)][code];
    if (!continues || condition.lastStatusCode != code)
        condition.lastStatusTime = time;
    condition.lastStatusCode = code;
    condition.lastStatusText = item.text;
}

void BusState::takeMoney(const ReportItem& item) {
    if (!isSecure(item))
        return;
    switch (item.value->kind) {
    case TypeValue::Kind::Money:
        m_secure.add(item.value->amount);
        m_assumed = m_assumed || item.value->assumed;
        return;
    case TypeValue::Kind::VendToken:
        ++m_vendTokens;
        return;
    case TypeValue::Kind::Unknown:
        break;
    }
    ++m_unknownValueItems;
}

std::optional<unsigned> BusState::tubeCount(unsigned coinType) const noexcept {
    return coinType < kTypeCount ? m_tubeCounts[coinType] : std::nullopt;
}

const TypeTally& BusState::coinTally(unsigned coinType) const noexcept {
    static const TypeTally kEmpty{};
    return coinType < kTypeCount ? m_coinTallies[coinType] : kEmpty;
}

const TypeTally& BusState::billTally(unsigned billType) const noexcept {
    static const TypeTally kEmpty{};
    return billType < kTypeCount ? m_billTallies[billType] : kEmpty;
}

const DeviceCondition& BusState::condition(Device device) const noexcept {
    return m_conditions[indexOf(device)];
}

std::uint64_t BusState::statusEvents(Device device, unsigned code) const noexcept {
    return code < 256 ? m_statusEvents[indexOf(device)][code] : 0;
}

MoneySummary BusState::money() const {
    const auto decimalsOf = [](const ValueTable& table) -> std::uint8_t {
        return table.setup ? table.setup->decimals : 2;
    };
    MoneySummary summary;
    summary.secureTotal =
        m_secure.text(std::max(decimalsOf(m_values.coins), decimalsOf(m_values.bills)));
    summary.assumed = m_assumed;
    summary.escrowPending = m_escrowValue;
    summary.escrowBill = condition(Device::Validator).escrowBill;
    summary.unknownValueItems = m_unknownValueItems;
    summary.vendTokens = m_vendTokens;
    return summary;
}

} // namespace korvex
