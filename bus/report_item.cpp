/*
 * Works out the money of a manual dispense item and turns the device, item kind and routing
 * enumerations into fixed words. The functions share no state and can be called in any order. Each
 * lookup is a switch without a default, so a compiler that checks switches can point out an
 * enumerator left unhandled. The returned views point at string literals, so they stay valid for
 * the whole run.
 */
#include "bus/report_item.h"

namespace korvex {

std::optional<MoneyAmount> dispensedTotal(const ReportItem& item) {
    // The optionals are tested for presence, not for zero: a missing count gives nothing, while a
    // count of 0 gives an amount of zero units.
    if (item.kind != ItemKind::CoinDispensedManually || !item.count || !item.value ||
        item.value->kind != TypeValue::Kind::Money)
        return std::nullopt;
    // Only the units are multiplied, since the scale stays the same: 3 coins of 25 units with 2
    // decimals give 75 units with 2 decimals.
    return MoneyAmount{item.value->amount.units * *item.count, item.value->amount.decimals};
}

std::string_view deviceName(Device device) noexcept {
    switch (device) {
    case Device::Changer:
        return "changer";
    case Device::Validator:
        return "validator";
    case Device::Cashless1:
        return "cashless1";
    case Device::Cashless2:
        return "cashless2";
    // Leaves the switch, so Unknown shares the final return with a value outside the enumeration.
    case Device::Unknown:
        break;
    }
    return "unknown";
}

std::string_view deviceTitle(Device device) noexcept {
    switch (device) {
    case Device::Changer:
        return "coin changer";
    case Device::Validator:
        return "bill validator";
    case Device::Cashless1:
        return "cashless device #1";
    case Device::Cashless2:
        return "cashless device #2";
    case Device::Unknown:
        break;
    }
    return "unknown device";
}

std::string_view itemKindName(ItemKind kind) noexcept {
    switch (kind) {
    case ItemKind::CoinDeposited:
        return "coin_deposited";
    case ItemKind::CoinDispensedManually:
        return "coin_dispensed_manually";
    case ItemKind::Slugs:
        return "slugs";
    case ItemKind::ChangerStatus:
        return "changer_status";
    case ItemKind::Bill:
        return "bill";
    case ItemKind::ValidatorStatus:
        return "validator_status";
    case ItemKind::DisabledAttempts:
        return "disabled_attempts";
    case ItemKind::RecyclerStatus:
        return "recycler_status";
    case ItemKind::FileTransfer:
        return "file_transfer";
    case ItemKind::Setup:
        return "setup";
    case ItemKind::TubeStatus:
        return "tube_status";
    case ItemKind::Identification:
        return "identification";
    case ItemKind::RecyclerReply:
        return "recycler_reply";
    case ItemKind::CashlessReply:
        return "cashless_reply";
    case ItemKind::Truncated:
        return "truncated";
    // Unrecognised is also the kind a default-made ReportItem carries, so an item left unfilled
    // gets this name.
    case ItemKind::Unrecognised:
        break;
    }
    return "unrecognised";
}

std::string_view routingName(Routing routing) noexcept {
    switch (routing) {
    case Routing::CashBox:
        return "cash_box";
    case Routing::Tube:
        return "tube";
    case Routing::NotUsed:
        return "not_used";
    case Routing::Reject:
        return "reject";
    case Routing::Stacked:
        return "stacked";
    case Routing::Escrow:
        return "escrow";
    case Routing::Returned:
        return "returned";
    case Routing::ToRecycler:
        return "to_recycler";
    case Routing::DisabledRejected:
        return "disabled_rejected";
    case Routing::ToRecyclerManual:
        return "to_recycler_manual";
    case Routing::DispensedManually:
        return "dispensed_manually";
    case Routing::RecyclerToCashBox:
        break;
    }
    return "recycler_to_cash_box";
}

} // namespace korvex
