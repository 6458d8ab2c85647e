/*
 * Keeps a running picture of the bus from the reports it is given. observe() has each report
 * explained with the value tables in effect, ends what a silent device left open, then passes
 * items to takeItem(), which updates tallies, tube counts, escrow and statuses and hands coins and
 * bills on to takeMoney(). After the items, a POLL reply settles which repeating statuses still
 * last, and SETUP values replace the tables for later reports. Between reports, nextQuietEnd() and
 * endQuietConditions() let the caller end conditions by time alone.
 */
#include "bus/bus_state.h"

#include <algorithm>

namespace korvex {

namespace {

// Each device numbers its statuses separately: 06h is the validator's reset but a repeating status
// of the changer, so a code has a meaning only together with its Device.
constexpr unsigned kChangerReset = 0x0B;
constexpr unsigned kValidatorReset = 0x06;
constexpr unsigned kValidatorDisabled = 0x09;
constexpr unsigned kBillRemovedFromEscrow = 0x07;

bool contains(const std::vector<unsigned>& codes, unsigned code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The statuses a device sends on every POLL while the condition lasts: busy, unplugged,
// disabled, and the jams.
bool isRepeating(Device device, unsigned code) {
    if (device == Device::Changer)
        return code == 0x02 || code == 0x06 || code == 0x0A || code == 0x07 || code == 0x0C;
    if (device == Device::Validator)
        return code == 0x03 || code == 0x09 || code == 0x05 || code == 0x22 || code == 0x23 ||
               code == 0x27 || code == 0x2A;
    return false;
}

// A validator can be disabled with no code in `continuing`: an attempts item sets the flag without
// adding a code, so both are tested.
bool lasts(const DeviceCondition& condition) {
    return !condition.continuing.empty() || condition.disabled;
}

// The old entry is erased and a new one appended, not updated in place, so the list holds a code
// once and stays in the order in which ends were noted.
void noteEnded(DeviceCondition& condition, unsigned code, DeviceCondition::Time time) {
    auto& ended = condition.ended;
    ended.erase(std::remove_if(ended.begin(), ended.end(),
                               [code](const DeviceCondition::Ended& e) { return e.code == code; }),
                ended.end());
    ended.push_back({code, time});
}

// Ends what lasts when the device has been quiet for longer than kConditionTimeout by `now`.
bool endIfQuiet(DeviceCondition& condition, DeviceCondition::Time now) {
    // The limit itself still counts as lasting: with the last report at 10.000 s, a call at 10.500
    // s ends nothing, while one at 10.501 s does.
    if (!lasts(condition) || !condition.lastReportTime ||
        now - *condition.lastReportTime <= kConditionTimeout)
        return false;
    // Dated at the limit and not at `now`, so the recorded end does not depend on when the caller
    // happened to look.
    const DeviceCondition::Time end = *condition.lastReportTime + kConditionTimeout;
    for (const unsigned code : condition.continuing)
        noteEnded(condition, code, end);
    condition.continuing.clear();
    condition.disabled = false;
    return true;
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
    // Cleared before the early return, so a report that is not a bus report also reads as no money
    // counted.
    m_lastCountedMoney = false;
    ReportExplanation explanation = m_explanations.explain(report, m_values);
    if (!explanation.busReport)
        return explanation;
    const Device device = explanation.device;
    DeviceCondition& condition = m_conditions[indexOf(device)];
    // Must come before lastReportTime is overwritten, or the silence could not be measured. A
    // repeating status that returns after it then counts as a new event.
    endIfQuiet(condition, time);
    ++condition.reports;
    condition.lastReportTime = time;

    // `before` is a copy: a reset may empty it while `continuing` keeps the old codes for the
    // comparison after the loop.
    Repeats repeats{condition.continuing, {}};
    for (const ReportItem& item : explanation.items) {
        // The coins and bills of a report that may answer another command are no money.
        const bool money = item.kind == ItemKind::CoinDeposited ||
                           item.kind == ItemKind::CoinDispensedManually ||
                           item.kind == ItemKind::Bill;
        if (!(money && explanation.possiblyOtherReply))
            takeItem(device, item, repeats, time);
    }

    // Only a POLL reply says which repeating statuses still last; another reply (SETUP, ID,
    // a file-transport-layer message, a report that may answer another command) leaves them
    // as they were.
    if (explanation.pollReply && !explanation.possiblyOtherReply && !explanation.items.empty()) {
        // With 03h and 09h continuing and a reply that carries 03h alone, 09h is noted as ended at
        // `time` and 03h goes on.
        for (const unsigned code : condition.continuing) {
            if (!contains(repeats.seen, code))
                noteEnded(condition, code, time);
        }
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
        // The remembered explanations were made with the values just replaced; kept, they would go
        // on showing those for the same bytes.
        m_explanations.forget();
    }
    return explanation;
}

// Items have to come in report order, since a reset affects the statuses after it. The coin and
// bill cases read type, routing and count without a test, so the explainer must have set them,
// with types below kTypeCount.
void BusState::takeItem(Device device, const ReportItem& item, Repeats& repeats, Time time) {
    DeviceCondition& condition = m_conditions[indexOf(device)];
    switch (item.kind) {
    case ItemKind::CoinDeposited:
        ++m_coinTallies[*item.coinType].byRouting[indexOf(*item.routing)];
        m_tubeCounts[*item.coinType] = item.tubeCount;
        takeMoney(device, item);
        return;
    case ItemKind::CoinDispensedManually:
        // One item can stand for several coins: a count of 3 adds 3. The money totals stay as they
        // are, because takeMoney() is not called.
        m_coinTallies[*item.coinType].byRouting[indexOf(Routing::DispensedManually)] += *item.count;
        m_tubeCounts[*item.coinType] = item.tubeCount;
        return;
    case ItemKind::TubeStatus:
        m_tubeCounts[*item.coinType] = item.tubeCount;
        return;
    case ItemKind::Bill:
        ++m_billTallies[*item.billType].byRouting[indexOf(*item.routing)];
        // The value kept is the one the item came with, so a later SETUP does not change it.
        // Routings not named here leave the held bill alone.
        if (*item.routing == Routing::Escrow) {
            condition.escrowBill = item.billType;
            m_escrowValue = item.value;
        } else if (*item.routing == Routing::Stacked || *item.routing == Routing::Returned ||
                   *item.routing == Routing::ToRecycler) {
            condition.escrowBill.reset();
            m_escrowValue.reset();
        }
        takeMoney(device, item);
        return;
    default:
        break;
    }
    // An attempts item stops here without a status event; observe() reads it for the disabled
    // flag.
    if (!isStatus(item.kind) || !item.code)
        return;

    const unsigned code = *item.code;
    if (isReset(device, code)) {
        condition.resetTime = time;
        condition.escrowBill.reset();
        // There is one escrow value for the whole bus, so a changer's reset must leave it.
        if (device == Device::Validator)
            m_escrowValue.reset();
        // A repeating status first seen after the reset in the same report is new: with 06h and
        // then 09h, 09h is counted again even if it was in effect before.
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
    // A repeat of the code shown last keeps its start time; if a different code was shown in
    // between, this report's time becomes the start.
    if (!continues || condition.lastStatusCode != code)
        condition.lastStatusTime = time;
    condition.lastStatusCode = code;
    condition.lastStatusText = item.text;
}

void BusState::takeMoney(Device device, const ReportItem& item) {
    if (!isSecure(item))
        return;
    switch (item.value->kind) {
    case TypeValue::Kind::Money:
        m_totals.add(item.value->amount, item.currency, device);
        if (item.kind == ItemKind::Bill)
            ++m_countedBills[*item.billType];
        else
            ++m_countedCoins[*item.coinType];
        m_lastCountedMoney = true;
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

std::uint64_t BusState::countedCoins(unsigned coinType) const noexcept {
    return coinType < kTypeCount ? m_countedCoins[coinType] : 0;
}

std::uint64_t BusState::countedBills(unsigned billType) const noexcept {
    return billType < kTypeCount ? m_countedBills[billType] : 0;
}

bool BusState::endQuietConditions(Time now) {
    bool ended = false;
    // endIfQuiet() stands first in the `||`, so every device is handled even after one has ended.
    for (DeviceCondition& condition : m_conditions)
        ended = endIfQuiet(condition, now) || ended;
    return ended;
}

std::optional<BusState::Time> BusState::nextQuietEnd() const {
    std::optional<Time> next;
    for (const DeviceCondition& condition : m_conditions) {
        if (!lasts(condition) || !condition.lastReportTime)
            continue;
        // The earliest end wins: last reports at 10.000 s and 10.200 s give 10.500 s. At exactly
        // that time endQuietConditions() still ends nothing, so a timer has to fire later.
        const Time end = *condition.lastReportTime + kConditionTimeout;
        if (!next || end < *next)
            next = end;
    }
    return next;
}

const DeviceCondition& BusState::condition(Device device) const noexcept {
    return m_conditions[indexOf(device)];
}

std::uint64_t BusState::statusEvents(Device device, unsigned code) const noexcept {
    return code < 256 ? m_statusEvents[indexOf(device)][code] : 0;
}

MoneySummary BusState::money() const {
    MoneySummary summary;
    summary.totals = m_totals.totals();
    summary.escrowPending = m_escrowValue;
    summary.escrowBill = condition(Device::Validator).escrowBill;
    summary.unknownValueItems = m_unknownValueItems;
    summary.vendTokens = m_vendTokens;
    return summary;
}

} // namespace korvex
