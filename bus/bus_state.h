#pragma once

#include "bus/currency_totals.h"
#include "bus/explanation_memo.h"
#include "bus/money.h"
#include "bus/money_values.h"
#include "bus/report_explainer.h"
#include "bus/report_item.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

inline constexpr std::size_t kRoutingCount = 12;
inline constexpr std::size_t kDeviceCount = 5;

/// A device is polled every 25-200 ms: a repeating status it has not sent for longer than this
/// is over.
inline constexpr std::chrono::milliseconds kConditionTimeout{500};

/// How many coins or bills of one type went each way. Coins count under CashBox, Tube,
/// NotUsed and Reject (one per deposit) and under DispensedManually (the coins handed out);
/// bills under their eight routings.
struct TypeTally {
    std::array<std::uint64_t, kRoutingCount> byRouting{};

    std::uint64_t count(Routing routing) const noexcept {
        return byRouting[static_cast<std::size_t>(routing)];
    }
};

/// What is known of one device from the reports seen so far.
struct DeviceCondition {
    using Time = std::chrono::system_clock::time_point;

    /// A repeating status that is over, and when it ended: at the first POLL reply without it,
    /// at a reset, or kConditionTimeout after the device's last report.
    struct Ended {
        unsigned code = 0;
        Time time;

        friend bool operator==(const Ended&, const Ended&) = default;
    };

    std::uint64_t reports = 0;          // reports received from it
    std::optional<Time> lastReportTime; // when the last of them came
    std::optional<Time> resetTime;      // last "was reset" (changer 0Bh, validator 06h)
    /// Validator disabled: set by 09h or attempts while disabled, cleared by the first POLL
    /// reply with neither, or when the validator has reported nothing for kConditionTimeout.
    bool disabled = false;
    std::optional<unsigned> escrowBill; // bill type held in escrow
    std::optional<unsigned> lastStatusCode;
    std::string lastStatusText;
    std::optional<Time> lastStatusTime; // when the last status began (a repeat continues it)
    /// The repeating statuses in effect (changer 02h, 06h, 0Ah and the jams 07h, 0Ch;
    /// validator 03h, 09h, 05h jammed, and the recycler's 22h, 23h, 27h, 2Ah): each lasts while
    /// every POLL reply of the device carries it, and ends with the first POLL reply without it,
    /// with a reset, or when the device has reported nothing for longer than kConditionTimeout.
    std::vector<unsigned> continuing;
    /// The repeating statuses that have ended, each with its last end, in the order they ended.
    std::vector<Ended> ended;

    bool resetSeen() const noexcept { return resetTime.has_value(); }
};

/// The session's money, by the values shown in the items as they came.
struct MoneySummary {
    /// Secure money, one total per currency: coins to the cash box or a tube, bills stacked
    /// (000) or sent to the recycler (011), each of known money value, none from a report that
    /// is possibly another command's reply.
    std::vector<CurrencyTotal> totals;
    std::optional<TypeValue> escrowPending; // the bill held in escrow: shown, not counted
    std::optional<unsigned> escrowBill;
    std::uint64_t unknownValueItems = 0; // secure coins and bills of unknown value: not counted
    std::uint64_t vendTokens = 0;        // secure vend tokens: not money
};

/// The state of the bus as the reports tell it: value tables, tube counts, tallies, money and
/// each device's condition. Starts with the assumed value tables and nothing seen.
class BusState {
public:
    using Time = std::chrono::system_clock::time_point;

    BusState();

    /// Explains `report` with the value tables in effect and takes it into the state at
    /// `time`: a SETUP reply's values are adopted at once (for the reports after it), tube
    /// counts, tallies, money and conditions updated. A repeat of a repeating status continues
    /// the condition and is no new status event, unless the device had reported nothing for
    /// longer than kConditionTimeout. The coins and bills of a report that is possibly another
    /// command's reply change nothing. Returns the explanation.
    ReportExplanation observe(std::string_view report, Time time);

    /// Ends the conditions of every device that has reported nothing for longer than
    /// kConditionTimeout by `now`. True when one ended.
    bool endQuietConditions(Time now);

    /// When the next condition ends if its device stays quiet: kConditionTimeout after that
    /// device's last report (endQuietConditions ends it at any later time). Nothing when no
    /// condition lasts.
    std::optional<Time> nextQuietEnd() const;

    /// True when the last report observed counted money into a total.
    bool lastReportCountedMoney() const noexcept { return m_lastCountedMoney; }

    const ValueTables& values() const noexcept { return m_values; }

    /// The last tube count reported for `coinType` (a coin item or TUBE STATUS); nothing
    /// before one, or for a type of 16 or more.
    std::optional<unsigned> tubeCount(unsigned coinType) const noexcept;

    /// Tallies of a coin or bill type (0-15; a higher type gives an empty tally).
    const TypeTally& coinTally(unsigned coinType) const noexcept;
    const TypeTally& billTally(unsigned billType) const noexcept;

    /// How many coins or bills of a type were counted into a total (0 for a type of 16 or more).
    std::uint64_t countedCoins(unsigned coinType) const noexcept;
    std::uint64_t countedBills(unsigned billType) const noexcept;

    const DeviceCondition& condition(Device device) const noexcept;

    /// How often `code` began as a status of `device` (repeats of a continuing one not
    /// counted).
    std::uint64_t statusEvents(Device device, unsigned code) const noexcept;

    /// The totals per currency and what is not counted.
    MoneySummary money() const;

private:
    // What one report has shown so far of its device's repeating statuses.
    struct Repeats {
        std::vector<unsigned> before; // in effect when the report came (a reset clears them)
        std::vector<unsigned> seen;   // carried by this report
    };

    void takeItem(Device device, const ReportItem& item, Repeats& repeats, Time time);
    void takeMoney(Device device, const ReportItem& item);

    ValueTables m_values;
    ExplanationMemo m_explanations; // of reports with m_values
    std::array<std::optional<unsigned>, kTypeCount> m_tubeCounts{};
    std::array<TypeTally, kTypeCount> m_coinTallies{};
    std::array<TypeTally, kTypeCount> m_billTallies{};
    std::array<DeviceCondition, kDeviceCount> m_conditions{};
    std::array<std::array<std::uint64_t, 256>, kDeviceCount> m_statusEvents{};
    CurrencyTotals m_totals;
    std::array<std::uint64_t, kTypeCount> m_countedCoins{};
    std::array<std::uint64_t, kTypeCount> m_countedBills{};
    bool m_lastCountedMoney = false;
    std::optional<TypeValue> m_escrowValue;
    std::uint64_t m_unknownValueItems = 0;
    std::uint64_t m_vendTokens = 0;
};

} // namespace korvex
