/*
 * Builds one multi-line text from a BusState and keeps nothing between calls. busStateText appends
 * lines in a fixed order, coins, bills, money and then devices, and joins them with newlines at
 * the end, so the text has no trailing newline. The helpers before it each return a fragment. An
 * empty fragment from tallyText has a meaning of its own: it lets the caller leave out the line of
 * a type about which nothing is known.
 */
#include "ui/monitor/bus_state_text.h"

#include "bus/bus_state.h"

#include <QDateTime>
#include <QStringList>
#include <array>
#include <chrono>

namespace korvex {

namespace {

// The size is passed along because a string_view need not end in a null character. The bytes are
// read as UTF-8.
QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// QDateTime counts from the Unix epoch, so Time must come from a clock with that epoch. The result
// is local time without a date: the same time on two days reads alike.
QString timeText(const DeviceCondition::Time& time) {
    const auto msecs =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString sourceText(const ValueTable& table) {
    if (!table.setup)
        return QStringLiteral("assumed (korvex's table)");
    // The currency code is printed in hexadecimal, padded with zeros to four digits: 0x978 gives
    // "0978". The other fields are decimal.
    return QStringLiteral("SETUP (level %1, currency %2, scaling %3, %4 decimals)")
        .arg(table.setup->featureLevel)
        .arg(table.setup->currencyCode, 4, 16, QLatin1Char('0'))
        .arg(table.setup->scaling)
        .arg(table.setup->decimals);
}

/// "0Ah".
QString hexCode(unsigned code) {
    // Upper-casing comes before the suffix is added, so the "h" stays small: 10 becomes "a", "0a",
    // "0A", "0Ah". The padding only fills up, so a code above FFh keeps all its digits.
    return QString::number(code, 16).rightJustified(2, QLatin1Char('0')).toUpper() +
           QLatin1Char('h');
}

struct RoutingColumn {
    Routing routing;
    const char* title;
};

// The order of the rows is the order in the text. tallyText asks only for the routings listed
// here, so a routing without a row is left out silently.
constexpr std::array<RoutingColumn, 5> kCoinColumns{{
    {Routing::Tube, "tube"},
    {Routing::CashBox, "cash box"},
    {Routing::NotUsed, "not used"},
    {Routing::Reject, "reject"},
    {Routing::DispensedManually, "dispensed"},
}};

constexpr std::array<RoutingColumn, 8> kBillColumns{{
    {Routing::Stacked, "stacked"},
    {Routing::Escrow, "escrow"},
    {Routing::Returned, "returned"},
    {Routing::ToRecycler, "to recycler"},
    {Routing::DisabledRejected, "disabled rejected"},
    {Routing::ToRecyclerManual, "to recycler manual"},
    {Routing::DispensedManually, "dispensed manually"},
    {Routing::RecyclerToCashBox, "recycler to cash box"},
}};

// Joins the counts that are not zero, so 3 in the tube and 1 rejected give "3 tube, 1 reject".
// When every count is zero the result is empty, which busStateText tests for. N is deduced, so the
// coin and bill tables can differ in length.
template <std::size_t N>
QString tallyText(const TypeTally& tally, const std::array<RoutingColumn, N>& columns) {
    QStringList parts;
    for (const RoutingColumn& column : columns) {
        if (const std::uint64_t count = tally.count(column.routing))
            parts << QStringLiteral("%1 %2").arg(QString::fromLatin1(column.title)).arg(count);
    }
    return parts.join(QStringLiteral(", "));
}

// Falls back to the bare code when statusText has no text for it, so an unfamiliar status still
// shows.
QString statusName(Device device, unsigned code) {
    const std::string name = statusText(device, code);
    return name.empty() ? hexCode(code) : hexCode(code) + QStringLiteral(" (%1)").arg(text(name));
}

QString conditionText(Device device, const DeviceCondition& condition) {
    QStringList parts;
    parts << QStringLiteral("%1 reports").arg(condition.reports);
    if (condition.lastReportTime)
        parts << QStringLiteral("last at %1").arg(timeText(*condition.lastReportTime));
    if (condition.resetTime)
        parts << QStringLiteral("reset seen at %1").arg(timeText(*condition.resetTime));
    if (condition.disabled)
        parts << QStringLiteral("disabled");
    // The test is for presence, not for a value other than zero, so bill type 0 is shown too.
    if (condition.escrowBill)
        parts << QStringLiteral("escrow holds bill type %1").arg(*condition.escrowBill);
    // Text and time are optional additions to the code: with all three it reads "last status 0Ah
    // (text) since 12:00:00.000". A code of 0 that is present prints as "00h".
    if (condition.lastStatusCode) {
        QString status = QStringLiteral("last status %1").arg(hexCode(*condition.lastStatusCode));
        if (!condition.lastStatusText.empty())
            status += QStringLiteral(" (%1)").arg(text(condition.lastStatusText));
        if (condition.lastStatusTime)
            status += QStringLiteral(" since %1").arg(timeText(*condition.lastStatusTime));
        parts << status;
    }
    if (!condition.continuing.empty()) {
        QStringList codes;
        for (const unsigned code : condition.continuing)
            codes << statusName(device, code);
        parts << QStringLiteral("continuing: ") + codes.join(QStringLiteral(", "));
    }
    if (!condition.ended.empty()) {
        QStringList ended;
        for (const DeviceCondition::Ended& end : condition.ended)
            ended << statusName(device, end.code) + QStringLiteral(" at ") + timeText(end.time);
        parts << QStringLiteral("ended: ") + ended.join(QStringLiteral(", "));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

QString busStateText(const BusState& state) {
    QStringList lines;
    const ValueTables& values = state.values();

    lines << QStringLiteral("Coins: values from ") + sourceText(values.coins);
    for (unsigned type = 0; type < kTypeCount; ++type) {
        const TypeValue value = values.coins.value(type);
        const std::optional<unsigned> tube = state.tubeCount(type);
        QString tallies = tallyText(state.coinTally(type), kCoinColumns);
        if (const std::uint64_t counted = state.countedCoins(type))
            tallies += QStringLiteral("; %1 counted").arg(counted);
        // A coin type is left out only when all three sources say nothing. A tube count of 0 is
        // still a known count, so it keeps the line, while a missing one does not.
        if (value.kind == TypeValue::Kind::Unknown && !tube && tallies.isEmpty())
            continue;
        QString line = QStringLiteral("  coin %1: %2").arg(type).arg(text(describeValue(value)));
        if (tube)
            line += QStringLiteral("; %1 in tube").arg(*tube);
        if (!tallies.isEmpty())
            line += QStringLiteral("; ") + tallies;
        lines << line;
    }

    lines << QStringLiteral("Bills: values from ") + sourceText(values.bills);
    for (unsigned type = 0; type < kTypeCount; ++type) {
        const TypeValue value = values.bills.value(type);
        QString tallies = tallyText(state.billTally(type), kBillColumns);
        if (const std::uint64_t counted = state.countedBills(type))
            tallies += QStringLiteral("; %1 counted").arg(counted);
        // Bills have no tube count here, so value and tallies alone decide.
        if (value.kind == TypeValue::Kind::Unknown && tallies.isEmpty())
            continue;
        QString line = QStringLiteral("  bill %1: %2").arg(type).arg(text(describeValue(value)));
        if (!tallies.isEmpty())
            line += QStringLiteral("; ") + tallies;
        lines << line;
    }

    const MoneySummary money = state.money();
    // Without totals the loop below adds nothing, so this line keeps a secure total in the text at
    // all times.
    if (money.totals.empty())
        lines << QStringLiteral("Secure total: 0.00");
    for (const CurrencyTotal& total : money.totals)
        lines << QStringLiteral("Secure total: %1 (%2)")
                     .arg(text(total.secure), text(totalSource(total)));
    if (money.escrowPending)
        lines << QStringLiteral("  escrow pending: bill %1, %2, not counted")
                     .arg(money.escrowBill.value_or(0))
                     .arg(text(describeValue(*money.escrowPending)));
    if (money.unknownValueItems)
        lines << QStringLiteral("  of unknown value, not counted: %1").arg(money.unknownValueItems);
    if (money.vendTokens)
        lines << QStringLiteral("  vend tokens, not money: %1").arg(money.vendTokens);

    lines << QStringLiteral("Devices:");
    for (const Device device : {Device::Changer, Device::Validator, Device::Cashless1,
                                Device::Cashless2, Device::Unknown}) {
        const DeviceCondition& condition = state.condition(device);
        // A device that has not reported gets no line, but the "Devices:" heading stays even when
        // no device follows it.
        if (condition.reports == 0)
            continue;
        lines << QStringLiteral("  %1: %2")
                     .arg(text(deviceTitle(device)), conditionText(device, condition));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace korvex
