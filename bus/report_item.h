#pragma once

#include "bus/money_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

/// The peripheral a report comes from, by the top five bits of its address byte (the low three
/// are the command).
enum class Device : std::uint8_t {
    Changer,   // 08h-0Fh
    Validator, // 30h-37h
    Cashless1, // 10h-17h
    Cashless2, // 60h-67h
    Unknown,   // any other address, or not a bus report
};

/// What one item of a report is.
enum class ItemKind : std::uint8_t {
    CoinDeposited,
    CoinDispensedManually,
    Slugs,
    ChangerStatus,
    Bill,
    ValidatorStatus,
    DisabledAttempts,
    RecyclerStatus,
    FileTransfer,
    Setup,
    TubeStatus,
    Identification,
    RecyclerReply,
    CashlessReply, // a reply korvex sends as the cashless device
    Truncated,
    Unrecognised,
};

/// Where a coin or a bill went: coins use the first four, bills the other eight.
enum class Routing : std::uint8_t {
    CashBox,
    Tube,
    NotUsed,
    Reject,
    Stacked,
    Escrow,
    Returned,
    ToRecycler,
    DisabledRejected,
    ToRecyclerManual,
    DispensedManually,
    RecyclerToCashBox,
};

/// One item of a report: its kind, a plain-language text, and the fields that apply to it
/// (the others stay empty).
struct ReportItem {
    ItemKind kind = ItemKind::Unrecognised;
    std::string text;
    std::optional<unsigned> coinType;
    std::optional<unsigned> billType;
    std::optional<Routing> routing;
    std::optional<unsigned> count;
    std::optional<unsigned> tubeCount;
    std::optional<unsigned> code; // the status or message byte as a number
    /// The value of one coin or bill of the item's type, for coin and bill items.
    std::optional<TypeValue> value;
    /// The currency code of the SETUP reply `value` comes from; empty for an assumed value.
    std::optional<std::uint16_t> currency;
    /// For a SETUP item: whether its values were adopted.
    std::optional<bool> adopted;
    /// For a TUBE STATUS item: the tube is reported full with a count of 0.
    bool badTube = false;

    friend bool operator==(const ReportItem&, const ReportItem&) = default;
};

/// The money a manual dispense item handed out: its count times the value of one coin; nothing
/// for another item or a value that is not money.
std::optional<MoneyAmount> dispensedTotal(const ReportItem& item);

/// The names the event file uses: "changer", "validator", "cashless1", "cashless2",
/// "unknown".
std::string_view deviceName(Device device) noexcept;

/// "coin changer", "bill validator", "cashless device #1", "cashless device #2",
/// "unknown device": the device as named to people.
std::string_view deviceTitle(Device device) noexcept;

/// The event file's item kinds: "coin_deposited", "coin_dispensed_manually", "slugs",
/// "changer_status", "bill", "validator_status", "disabled_attempts", "recycler_status",
/// "file_transfer", "setup", "tube_status", "identification", "recycler_reply",
/// "cashless_reply", "truncated", "unrecognised".
std::string_view itemKindName(ItemKind kind) noexcept;

/// The event file's routings: "cash_box", "tube", "not_used", "reject", "stacked", "escrow",
/// "returned", "to_recycler", "disabled_rejected", "to_recycler_manual",
/// "dispensed_manually", "recycler_to_cash_box".
std::string_view routingName(Routing routing) noexcept;

} // namespace korvex
