/*
 * Feeds hex text of vending bus reports to a BusState and checks what it has gathered: money
 * totals, lasting device conditions, tube counts and tallies per coin or bill type. The
 * BusStateTest fixture owns the state and a clock that moves on with each report, so the order and
 * the spacing of the feed calls are part of what a test states. SETUP replies built by the helpers
 * replace the assumed value tables, and items counted earlier keep the value they had. The
 * parameterized suites derive from the same fixture, so each of their cases starts from an empty
 * state. Times are compared as offsets from kStart.
 */
#include "bus/bus_state.h"
#include "bus/hex_digits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// A fixed midnight instead of the system clock, so exact times can be expected. feed() adds its
// gap before observing: the first report with the default gap is at kStart + 100ms, the third at
// kStart + 300ms.
const BusState::Time kStart{std::chrono::sys_days{std::chrono::year{2026} / 12 / 22}};

// The bytes go through a std::string because that is what hexBytes is given; the result has the
// form that feed() takes, so tests can build long reports from numbers.
std::string hexText(const std::vector<std::uint8_t>& bytes) {
    return hexBytes(std::string(bytes.begin(), bytes.end()));
}

// A changer SETUP reply (23 data bytes): scaling, decimals, credits of types 0, 1, 2, ...
std::string changerSetup(std::uint8_t scaling, std::uint8_t decimals,
                         std::vector<std::uint8_t> credits) {
    // The leading 08 is the address and is not among the 23 data bytes: 8 bytes here and 16
    // credits make 24. The bytes 00 01 after the level are the currency, shown in totals as 0001h.
    std::vector<std::uint8_t> bytes{0x08, 0x03, 0x00, 0x01, scaling, decimals, 0x00, 0x07};
    // Brings the list to exactly 16 credits. Types left out by the caller get credit 0, which the
    // state treats as a type of unknown value.
    credits.resize(16, 0);
    bytes.insert(bytes.end(), credits.begin(), credits.end());
    return hexText(bytes);
}

// A validator SETUP reply (27 data bytes).
std::string validatorSetup(std::uint16_t scaling, std::uint8_t decimals,
                           std::vector<std::uint8_t> credits) {
    // The scaling takes two bytes, high byte first: 500 is 0x01F4, sent as 01 F4. With 2 decimals
    // a credit of 1 is then worth 5.00. These 12 bytes and the 16 credits make 28, the address
    // included.
    std::vector<std::uint8_t> bytes{0x30,
                                    0x01,
                                    0x00,
                                    0x01,
                                    static_cast<std::uint8_t>(scaling >> 8),
                                    static_cast<std::uint8_t>(scaling),
                                    decimals,
                                    0x01,
                                    0xF4,
                                    0x00,
                                    0x00,
                                    0xFF};
    credits.resize(16, 0);
    bytes.insert(bytes.end(), credits.begin(), credits.end());
    return hexText(bytes);
}

// GoogleTest builds a new fixture for each test, so the state and the clock start afresh there;
// within one test everything fed adds up.
class BusStateTest : public ::testing::Test {
protected:
    // Moves the clock first and then observes, so the gap is the silence before this report. The
    // default of 100ms is well within the 500ms for which a condition outlives its last report; a
    // test that feeds several other reports in between must keep the sum of the gaps in mind.
    ReportExplanation feed(std::string_view report, std::chrono::milliseconds gap = 100ms) {
        m_time += gap;
        return m_state.observe(report, m_time);
    }

    std::string totals() const { return totalsText(m_state.money().totals); }

    BusState m_state;
    BusState::Time m_time = kStart;
};

// ---- money

struct MoneyStep {
    // The byte after the address holds routing and type. For a coin, 0x52 is 01 01 0010: coin
    // accepted, routing 01 (tube), type 2. For a bill, 0xB1 is 1 011 0001: routing 011 (recycler),
    // type 1.
    const char* report;
    const char* total; // secure total after the report
};

TEST_F(BusStateTest, TotalCountsOnlySecureMoney) {
    // The steps share one state, so each total includes the steps before it and the order matters.
    // The last report adds 0.10 and 1.00 to 3.50, which gives 4.60.
    const std::vector<MoneyStep> steps{
        {"08 42 15", "0.25"},       // quarter to the cash box
        {"08 52 06", "0.50"},       // quarter to its tube
        {"08 72 06", "0.50"},       // quarter rejected
        {"08 62 06", "0.50"},       // routing 10, not used
        {"08 92 05", "0.50"},       // dispensed manually
        {"08 21", "0.50"},          // slug
        {"08 52", "0.50"},          // truncated: not taken as a coin
        {"08 52 06 52", "0.50"},    // a coin, then a truncated item: possibly another reply
        {"30 80", "1.50"},          // $1 stacked (000)
        {"30 B1", "3.50"},          // $2 sent to the recycler (011)
        {"30 A2", "3.50"},          // returned (010)
        {"30 C3", "3.50"},          // disabled bill rejected (100)
        {"30 D0", "3.50"},          // to the recycler, manual fill (101): audit only
        {"30 E0", "3.50"},          // dispensed manually (110)
        {"30 F0", "3.50"},          // recycler to cash box (111)
        {"08 53 01", "3.50"},       // coin type 3: value unknown
        {"30 85", "3.50"},          // bill type 5: value unknown
        {"08 41 00 44 00", "4.60"}, // dime and Canadian dollar in one report
    };
    for (const MoneyStep& step : steps) {
        feed(step.report);
        // The s suffix is needed: it makes one operand a std::string, as two character pointers
        // cannot be added.
        EXPECT_EQ(totals(), step.total + " (assumed values)"s) << step.report;
    }
    const MoneySummary money = m_state.money();
    ASSERT_EQ(money.totals.size(), 1u);
    // Assumed values name no currency, so their total has none either.
    EXPECT_FALSE(money.totals[0].currency);
    // One coin of type 3 and one bill of type 5. Both were accepted, but without a value they can
    // only be counted as items, not added to the total.
    EXPECT_EQ(money.unknownValueItems, 2u);
    EXPECT_EQ(money.vendTokens, 0u);
    EXPECT_FALSE(money.escrowPending);
}

// Reports that add no money must leave the list of totals empty, not create an entry of zero. The
// text is then a plain 0.00 without the note on assumed values.
TEST_F(BusStateTest, NothingCountedIsZeroAndNotAssumed) {
    feed("08 72 06");
    feed("30 D0");
    EXPECT_EQ(totals(), "0.00");
    EXPECT_TRUE(m_state.money().totals.empty());
}

TEST_F(BusStateTest, EscrowIsPendingUntilTheBillIsStacked) {
    // 0x92 is 1 001 0010: routing 001 (escrow), bill type 2. The same byte from the changer means
    // a coin dispensed manually, so the address decides how it is read.
    feed("30 92");
    MoneySummary money = m_state.money();
    EXPECT_EQ(totals(), "0.00");
    ASSERT_TRUE(money.escrowPending);
    EXPECT_EQ(describeValue(*money.escrowPending), "5.00, assumed");
    EXPECT_EQ(money.escrowBill, 2u);
    EXPECT_EQ(m_state.condition(Device::Validator).escrowBill, 2u);

    // 0x82 is the same bill type with routing 000 (stacked). The 5.00 moves from pending to the
    // total in this one step, so it is not counted twice.
    feed("30 82");
    money = m_state.money();
    EXPECT_EQ(totals(), "5.00 (assumed values)");
    EXPECT_FALSE(money.escrowPending);
    EXPECT_FALSE(m_state.condition(Device::Validator).escrowBill);
}

TEST_F(BusStateTest, EscrowEndsWithoutMoneyWhenReturnedOrRemoved) {
    // All three endings run on one state, so each round must put a bill in escrow again. The total
    // checked after the loop covers all rounds: none of them may have added money.
    for (const char* end : {"30 A2", "30 07", "30 06"}) {
        feed("30 92");
        ASSERT_TRUE(m_state.money().escrowPending) << end;
        feed(end);
        EXPECT_FALSE(m_state.money().escrowPending) << end;
        EXPECT_FALSE(m_state.condition(Device::Validator).escrowBill) << end;
    }
    EXPECT_EQ(totals(), "0.00");
}

TEST_F(BusStateTest, ChangerSetupMidSessionChangesValuesFromThenOn) {
    feed("08 52 06");
    EXPECT_EQ(totals(), "0.25 (assumed values)");

    // Scaling 5 with 2 decimals makes the credit of 10 for type 2 worth 50 units, or 0.50. Type 3
    // has credit 0, type 4 has FFh, and the padding gives type 5 credit 0 too.
    const ReportExplanation setup = feed(changerSetup(5, 2, {1, 2, 10, 0, 0xFF}));
    ASSERT_TRUE(setup.setupValues);
    ASSERT_TRUE(m_state.values().coins.setup);
    EXPECT_FALSE(m_state.values().bills.setup); // bills keep the assumed table

    const ReportExplanation quarter = feed("08 52 06");
    ASSERT_TRUE(quarter.items[0].value);
    EXPECT_EQ(describeValue(*quarter.items[0].value), "0.50");
    // The first quarter was counted at an assumed value, of no stated currency.
    EXPECT_EQ(totals(), "0.25 (assumed values); 0.50 (currency 0001h, changer SETUP)");

    feed("08 53 01"); // credit 00h: the changer has no type 3
    feed("08 44 00"); // credit FFh: a vend token
    feed("08 45 00"); // an assumed type, unknown since the SETUP
    const MoneySummary money = m_state.money();
    // The token and the two items without a value leave both totals as they were; they show up in
    // their own counters below.
    EXPECT_EQ(totals(), "0.25 (assumed values); 0.50 (currency 0001h, changer SETUP)");
    EXPECT_EQ(money.vendTokens, 1u);
    EXPECT_EQ(money.unknownValueItems, 2u);
}

TEST_F(BusStateTest, ValuesFromSetupOnlyAreNotAssumed) {
    // Scaling 500 makes types 0 and 1 worth 5.00 and 10.00, together 15.00. Type 2 has credit FFh,
    // so the stacked 30 82 is a token and adds nothing to the total.
    feed(validatorSetup(500, 2, {1, 2, 0xFF}));
    feed("30 80");
    feed("30 B1");
    feed("30 82");
    const MoneySummary money = m_state.money();
    EXPECT_EQ(totals(), "15.00 (currency 0001h, validator SETUP)");
    EXPECT_EQ(money.vendTokens, 1u);
}

TEST_F(BusStateTest, TotalKeepsTheFinestDecimalsOfTheValuesCounted) {
    feed(changerSetup(1, 0, {10, 50})); // no decimal places: 10 and 50
    feed(validatorSetup(1, 0, {100}));
    EXPECT_EQ(totals(), "0.00");
    feed("08 41 00");
    feed("30 80");
    EXPECT_EQ(totals(), "150 (currency 0001h, changer and validator SETUP)");
    // A later SETUP replaces the coin values but not what was counted with the earlier one.
    // Scaling 5 with 3 decimals makes type 0 worth 0.005, so the total of 150 has to widen to
    // three places: 150.005. Rounding to the decimals of either earlier SETUP would lose the coin.
    feed(changerSetup(5, 3, {1})); // 0.005
    feed("08 40 00");
    EXPECT_EQ(totals(), "150.005 (currency 0001h, changer and validator SETUP)");
}

TEST_F(BusStateTest, ShortOrZeroScaledSetupIsNotAdopted) {
    feed("08 02 00 01 05 02 00 03 01 02 05 14 FF"); // 12 data bytes: a possible SETUP
    feed(changerSetup(0, 2, {1, 2, 10}));
    feed(validatorSetup(0, 2, {1}));
    EXPECT_FALSE(m_state.values().coins.setup);
    EXPECT_FALSE(m_state.values().bills.setup);
    // Compares with the assumed table itself, so the test holds whatever value that table gives
    // type 2.
    EXPECT_EQ(m_state.values().coins.value(2), ValueTables::assumed().coins.value(2));
}

// Reports that must change no value: a file transfer of SETUP length, implausible SETUP
// replies, short ones, a reply to another command.
TEST_F(BusStateTest, BogusSetupChangesNoValue) {
    // 24 bytes with the address, the same length as a changer SETUP reply, so length alone cannot
    // tell the two apart. If it were adopted, every coin type would get a credit of 1.
    std::vector<std::uint8_t> block{0x08, 0x1D, 0x00, 0x01};
    block.resize(24, 0x01);
    const std::vector<std::string> bogus{
        hexText(block), // file transfer, 23 data bytes
        "08 01 23 45 67 42 00 03 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01", // level 1
        changerSetup(5, 5, {1, 1, 1}),            // 5 decimal places
        "08 02 00 01 05 02 00 03 01 02 05 14 FF", // 12 data bytes: short
        validatorSetup(0, 2, {1}),                // scaling 0
    };
    for (const std::string& report : bogus) {
        feed(report);
        EXPECT_FALSE(m_state.values().coins.setup) << report;
        EXPECT_FALSE(m_state.values().bills.setup) << report;
    }
    // A known coin after all the refused replies shows that the values still in use are the
    // assumed ones, not merely that the setup fields are empty.
    const ReportExplanation quarter = feed("08 52 1E");
    EXPECT_EQ(describeValue(*quarter.items[0].value), "0.25, assumed");
    EXPECT_EQ(totals(), "0.25 (assumed values)");
}

struct DoubtfulCase {
    const char* name;
    std::string report;
};

// Deriving from BusStateTest gives the cases feed() and m_state, and WithParamInterface adds the
// parameter; TestWithParam would bring in a second ::testing::Test base.
class DoubtfulReportTest : public BusStateTest,
                           public ::testing::WithParamInterface<DoubtfulCase> {};

// A report that may answer a command other than POLL must leave no trace in the money, the
// tallies, the tube counts or the escrow. Its explanation is still returned, with the doubt
// marked.
TEST_P(DoubtfulReportTest, CountsNoCoinOrBill) {
    const ReportExplanation explanation = feed(GetParam().report);
    EXPECT_TRUE(explanation.possiblyOtherReply);
    EXPECT_TRUE(m_state.money().totals.empty());
    EXPECT_FALSE(m_state.lastReportCountedMoney());
    for (unsigned type = 0; type < kTypeCount; ++type) {
        EXPECT_EQ(m_state.countedCoins(type) + m_state.countedBills(type), 0u) << type;
        EXPECT_EQ(m_state.coinTally(type).byRouting, TypeTally{}.byRouting) << type;
        EXPECT_EQ(m_state.billTally(type).byRouting, TypeTally{}.byRouting) << type;
        EXPECT_FALSE(m_state.tubeCount(type)) << type;
    }
    EXPECT_FALSE(m_state.money().escrowPending);
}

// Each report begins with bytes that would count as a coin or bill if they stood alone: 30 92
// would open an escrow and 08 52 06 would add a quarter. The bytes after them put the whole report
// in doubt, so the readable part is dropped too.
INSTANTIATE_TEST_SUITE_P(Cases, DoubtfulReportTest,
                         ::testing::Values(DoubtfulCase{"StackerReply", "30 81 64"},
                                           DoubtfulCase{"EscrowThenUnknownByte", "30 92 25"},
                                           DoubtfulCase{"CoinThenZero", "08 52 06 00"},
                                           DoubtfulCase{"DispenseThenTruncated", "08 92 06 52"},
                                           DoubtfulCase{"CoinThenFileTransfer",
                                                        "08 42 15 1D 00 01"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusStateTest, OneTotalPerCurrencyWithItsSource) {
    feed("08 42 15"); // assumed quarter
    feed("30 80");    // assumed dollar
    // A euro changer: coin type 2 is 20 cents.
    std::vector<std::uint8_t> euro{0x08, 0x03, 0x19, 0x78, 0x05, 0x02,
                                   0x00, 0x07, 0x01, 0x02, 0x04};
    // Pads to the full 24 bytes with credits of 0; a shorter reply would not be adopted. Scaling
    // 5, 2 decimals and a credit of 4 make type 2 worth 0.20.
    euro.resize(24, 0);
    feed(hexText(euro));
    feed("08 52 06");
    // A rouble validator: bill type 0 is 1000 roubles, no decimals.
    std::vector<std::uint8_t> rouble{0x30, 0x01, 0x16, 0x43, 0x03, 0xE8, 0x00,
                                     0x01, 0xF4, 0x00, 0x00, 0xFF, 0x01};
    // Pads to 28 bytes, the length of a validator SETUP. Its scaling 03 E8 is 1000, so the credit
    // of 1 for type 0 is worth 1000.
    rouble.resize(28, 0);
    feed(hexText(rouble));
    feed("30 80");
    EXPECT_TRUE(m_state.lastReportCountedMoney());
    feed("30 B0"); // to the recycler
    // Amounts in different currencies are not added together. The assumed quarter and dollar share
    // 1.25, and the two rouble bills give 2000.
    EXPECT_EQ(totals(), "1.25 (assumed values); 0.20 (currency 1978h, changer SETUP); 2000 "
                        "(currency 1643h, validator SETUP)");
    // After the currency come two flags, whether changer SETUP and whether validator SETUP values
    // went into the total; both are false for assumed values. The vectors are compared element by
    // element, so the order of the totals is checked as well.
    const std::vector<CurrencyTotal> expected{{std::nullopt, false, false, "1.25"},
                                              {0x1978, true, false, "0.20"},
                                              {0x1643, false, true, "2000"}};
    EXPECT_EQ(m_state.money().totals, expected);
    // Counts go by type number, whatever the value was at the time: the assumed quarter and the 20
    // cent coin are both type 2.
    EXPECT_EQ(m_state.countedCoins(2), 2u);
    EXPECT_EQ(m_state.countedBills(0), 3u);
    feed("30 06");
    EXPECT_FALSE(m_state.lastReportCountedMoney());
}

// ---- conditions that end when the device goes quiet

struct QuietCase {
    const char* name;
    // The first gap runs from kStart; each later one is the time since the report before it, from
    // whichever device.
    std::vector<std::pair<std::chrono::milliseconds, std::string>> reports; // gap, report
    Device device;
    unsigned code;
    std::uint64_t events; // how often the status began
    bool lasting;         // still in effect after the last report
};

class QuietEndTest : public BusStateTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietEndTest, AConditionNotRepeatedForLongerThanTheTimeoutIsOver) {
    const auto& c = GetParam();
    // Nothing but feed() is called here, so observe() itself has to end overdue conditions before
    // it takes in the new report. Otherwise a payout a minute later would pass for the same one.
    for (const auto& [gap, report] : c.reports)
        feed(report, gap);
    EXPECT_EQ(m_state.statusEvents(c.device, c.code), c.events);
    EXPECT_EQ(m_state.condition(c.device).continuing,
              c.lasting ? std::vector<unsigned>{c.code} : std::vector<unsigned>{});
}

using Steps = std::vector<std::pair<std::chrono::milliseconds, std::string>>;

// A silence of exactly 500ms keeps the condition and 501ms ends it, so a change of the timeout or
// of its comparison shows here. Time is kept per device: in AnotherDeviceKeepsNothingAlive the
// validator is silent for 300ms + 300ms = 600ms, and the coin report in the middle does not help
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuietEndTest,
    ::testing::Values(QuietCase{"PayoutsAMinuteApart", Steps{{100ms, "08 02"}, {60s, "08 02"}},
                                Device::Changer, 0x02, 2, true},
                      QuietCase{"PolledEvery200ms",
                                Steps{{100ms, "08 02"}, {200ms, "08 02"}, {200ms, "08 02"}},
                                Device::Changer, 0x02, 1, true},
                      QuietCase{"AtTheTimeoutItLasts", Steps{{100ms, "08 02"}, {500ms, "08 02"}},
                                Device::Changer, 0x02, 1, true},
                      QuietCase{"JustPastTheTimeoutItBeginsAgain",
                                Steps{{100ms, "08 02"}, {501ms, "08 02"}}, Device::Changer, 0x02, 2,
                                true},
                      QuietCase{"AnotherDeviceKeepsNothingAlive",
                                Steps{{100ms, "30 09"}, {300ms, "08 52 06"}, {300ms, "30 09"}},
                                Device::Validator, 0x09, 2, true},
                      QuietCase{"QuietThenAnotherReport", Steps{{100ms, "30 05"}, {2s, "30 80"}},
                                Device::Validator, 0x05, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusStateTest, QuietEndIsToldWithItsTime) {
    EXPECT_FALSE(m_state.nextQuietEnd());
    feed("08 02 0A");
    feed("30 06 09");
    const BusState::Time changerAt = kStart + 100ms;
    const BusState::Time validatorAt = kStart + 200ms;
    // With both devices in a condition, the earlier end is given. The changer was heard at 100ms
    // and the validator at 200ms, so the first end is at 600ms after kStart.
    EXPECT_EQ(m_state.nextQuietEnd(), changerAt + kConditionTimeout);
    // The end time itself still belongs to the condition, so a caller that wakes exactly then gets
    // false and must ask again later. One millisecond more ends it.
    EXPECT_FALSE(m_state.endQuietConditions(changerAt + kConditionTimeout));
    EXPECT_TRUE(m_state.endQuietConditions(changerAt + kConditionTimeout + 1ms));
    const DeviceCondition& changer = m_state.condition(Device::Changer);
    EXPECT_TRUE(changer.continuing.empty());
    // The recorded time is the last report plus the timeout, not the time of the call. Both
    // conditions came in one report and so end together.
    EXPECT_EQ(changer.ended,
              (std::vector<DeviceCondition::Ended>{{0x02, changerAt + kConditionTimeout},
                                                   {0x0A, changerAt + kConditionTimeout}}));
    EXPECT_TRUE(m_state.condition(Device::Validator).disabled);
    EXPECT_EQ(m_state.nextQuietEnd(), validatorAt + kConditionTimeout);

    EXPECT_TRUE(m_state.endQuietConditions(validatorAt + 10s));
    const DeviceCondition& validator = m_state.condition(Device::Validator);
    EXPECT_FALSE(validator.disabled);
    // The call came 10s after the last report, yet the end is set 500ms after it. The reset 06 is
    // missing from the list because it is an event, not a lasting condition.
    EXPECT_EQ(validator.ended,
              (std::vector<DeviceCondition::Ended>{{0x09, validatorAt + kConditionTimeout}}));
    EXPECT_FALSE(m_state.nextQuietEnd());
    EXPECT_FALSE(m_state.endQuietConditions(validatorAt + 20s));
}

TEST_F(BusStateTest, EndedByTheFirstPollReplyWithoutIt) {
    feed("08 02");
    feed("08 02");
    feed("08 52 06");
    // Here a report ended the condition, so the time is that of the report, 300ms, and not the
    // last sighting plus the timeout.
    EXPECT_EQ(m_state.condition(Device::Changer).ended,
              (std::vector<DeviceCondition::Ended>{{0x02, kStart + 300ms}}));
    feed("08 02");
    feed("08 0B"); // a reset ends it too
    // The list holds the latest end alone: the one at 300ms is gone once the condition has begun
    // again and ended a second time.
    EXPECT_EQ(m_state.condition(Device::Changer).ended,
              (std::vector<DeviceCondition::Ended>{{0x02, kStart + 500ms}}));
}

// ---- repeating statuses

struct RepeatCase {
    const char* name;
    Device device;
    std::string report;
    unsigned code;
    bool repeats; // the standard sends it on every POLL while it lasts
};

class StatusRepeatTest : public BusStateTest, public ::testing::WithParamInterface<RepeatCase> {};

// For a lasting status three reports are one event whose time stays at its start, 100ms. For a
// single event each report counts anew and the time moves on to 300ms. Both kinds are counted as
// three reports from the device.
TEST_P(StatusRepeatTest, ARepeatContinuesTheCondition) {
    const auto& c = GetParam();
    for (int i = 0; i < 3; ++i)
        feed(c.report);
    EXPECT_EQ(m_state.statusEvents(c.device, c.code), c.repeats ? 1u : 3u);
    const DeviceCondition& condition = m_state.condition(c.device);
    EXPECT_EQ(condition.lastStatusCode, c.code);
    EXPECT_EQ(condition.lastStatusTime, c.repeats ? kStart + 100ms : kStart + 300ms);
    EXPECT_EQ(condition.continuing,
              c.repeats ? std::vector<unsigned>{c.code} : std::vector<unsigned>{});
    EXPECT_EQ(condition.reports, 3u);
}

// Whether a code repeats depends on the device as well: 02 lasts for the changer but not for the
// validator, and 05 lasts for the validator but not for the changer. A table keyed by the code
// alone would fail these cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusRepeatTest,
    ::testing::Values(RepeatCase{"ChangerPayoutBusy", Device::Changer, "08 02", 0x02, true},
                      RepeatCase{"AcceptorUnplugged", Device::Changer, "08 06", 0x06, true},
                      RepeatCase{"ChangerBusy", Device::Changer, "08 0A", 0x0A, true},
                      RepeatCase{"ValidatorBusy", Device::Validator, "30 03", 0x03, true},
                      RepeatCase{"ValidatorDisabled", Device::Validator, "30 09", 0x09, true},
                      RepeatCase{"RecyclerPayoutBusy", Device::Validator, "30 22", 0x22, true},
                      RepeatCase{"DispenserBusy", Device::Validator, "30 23", 0x23, true},
                      RepeatCase{"BillWaiting", Device::Validator, "30 2A", 0x2A, true},
                      RepeatCase{"TubeJam", Device::Changer, "08 07", 0x07, true},
                      RepeatCase{"CoinJam", Device::Changer, "08 0C", 0x0C, true},
                      RepeatCase{"ValidatorJammed", Device::Validator, "30 05", 0x05, true},
                      RepeatCase{"NoCredit", Device::Changer, "08 03", 0x03, false},
                      RepeatCase{"ChangerReset", Device::Changer, "08 0B", 0x0B, false},
                      RepeatCase{"BillRejected", Device::Validator, "30 0B", 0x0B, false},
                      RepeatCase{"ValidatorChangerCodeNotRepeating", Device::Validator, "30 02",
                                 0x02, false},
                      RepeatCase{"RecyclerJam", Device::Validator, "30 27", 0x27, true},
                      RepeatCase{"DoubleArrival", Device::Changer, "08 05", 0x05, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A condition ends with a POLL reply of its own device that lacks it, not with just any report.
// The changer's busy reports at 200ms and 500ms are 300ms apart, inside the timeout; with wider
// gaps the silence would end the condition and the single event expected here would become two.
TEST_F(BusStateTest, ConditionEndsWithTheFirstReportWithoutIt) {
    feed("08 02");
    feed("08 02 52 06");           // still busy, a coin besides
    feed("30 80");                 // another device's report changes nothing here
    feed(changerSetup(5, 2, {1})); // nor does a reply that is not a POLL reply
    feed("08 02");
    EXPECT_EQ(m_state.statusEvents(Device::Changer, 0x02), 1u);
    feed("30 09");
    feed("30 81 64"); // shaped like a STACKER reply: may answer another command
    EXPECT_TRUE(m_state.condition(Device::Validator).disabled);
    feed("30 09");
    EXPECT_EQ(m_state.statusEvents(Device::Validator, 0x09), 1u);
    EXPECT_TRUE(m_state.condition(Device::Validator).ended.empty());
    feed("08 52 06"); // no longer busy
    EXPECT_TRUE(m_state.condition(Device::Changer).continuing.empty());
    feed("08 02");
    EXPECT_EQ(m_state.statusEvents(Device::Changer, 0x02), 2u);
}

TEST_F(BusStateTest, ResetStartsConditionsAfresh) {
    feed("30 06 09");
    feed("30 09");
    feed("30 09");
    EXPECT_EQ(m_state.statusEvents(Device::Validator, 0x06), 1u);
    EXPECT_EQ(m_state.statusEvents(Device::Validator, 0x09), 1u);
    // The report before this one also had 09, yet it counts as a new event: the reset 06 in the
    // same report ends what went before, and the 09 after it begins again.
    feed("30 06 09");
    EXPECT_EQ(m_state.statusEvents(Device::Validator, 0x06), 2u);
    EXPECT_EQ(m_state.statusEvents(Device::Validator, 0x09), 2u);
    feed("30 09 09"); // twice in one report: one condition
    EXPECT_EQ(m_state.statusEvents(Device::Validator, 0x09), 2u);
}

// ---- conditions, tube counts, tallies

TEST_F(BusStateTest, ValidatorDisabledWhileReported) {
    EXPECT_FALSE(m_state.condition(Device::Validator).disabled);
    feed("30 06 09");
    // A reference into the state, not a copy: the checks further down see the effect of later
    // reports through it.
    const DeviceCondition& validator = m_state.condition(Device::Validator);
    EXPECT_TRUE(validator.resetSeen());
    EXPECT_EQ(validator.resetTime, kStart + 100ms);
    EXPECT_TRUE(validator.disabled);
    // Of several statuses in one report the last one is kept, so 09 replaces the 06 before it,
    // while resetTime still holds the reset.
    EXPECT_EQ(validator.lastStatusCode, 0x09u);
    EXPECT_EQ(validator.lastStatusText, "validator disabled");
    // This reply does not repeat 09 but implies it, so it must not end the condition as another
    // POLL reply would. The stacked bill below does end it.
    feed("30 42"); // attempts while disabled
    EXPECT_TRUE(validator.disabled);
    feed("30 80");
    EXPECT_FALSE(validator.disabled);
    EXPECT_FALSE(m_state.condition(Device::Changer).resetSeen());
}

TEST_F(BusStateTest, ChangerResetSeenAtItsTime) {
    feed("08 0B");
    const DeviceCondition& changer = m_state.condition(Device::Changer);
    EXPECT_TRUE(changer.resetSeen());
    EXPECT_EQ(changer.resetTime, kStart + 100ms);
    EXPECT_EQ(changer.lastStatusText, "changer was reset");
    feed("08 52 06");
    EXPECT_EQ(changer.lastReportTime, kStart + 200ms);
    EXPECT_EQ(changer.reports, 2u);
    // A coin is not a status: it moves lastReportTime and the report count but leaves the last
    // status and its time alone.
    EXPECT_EQ(changer.lastStatusTime, kStart + 100ms);
}

// The last byte of a coin report is the tube count after it, whatever the routing, so even a
// rejected coin updates it. The new count replaces the old one and is not added to it: 6, then
// 0x15 = 21, then 0x12 = 18.
TEST_F(BusStateTest, TubeCountsFollowEveryCoinReport) {
    EXPECT_FALSE(m_state.tubeCount(2));
    feed("08 52 06");
    EXPECT_EQ(m_state.tubeCount(2), 6u);
    feed("08 42 15");
    EXPECT_EQ(m_state.tubeCount(2), 0x15u);
    feed("08 B2 12");
    EXPECT_EQ(m_state.tubeCount(2), 0x12u);
    feed("08 72 11");
    EXPECT_EQ(m_state.tubeCount(2), 0x11u);
    EXPECT_FALSE(m_state.tubeCount(0));

    // A tube status reply: two bytes after the address, then one count for each of the 16 types.
    // Counts of 40 to 55 differ for each type, so an offset of one would be noticed.
    std::vector<std::uint8_t> tubes{0x08, 0x00, 0x00};
    for (std::uint8_t type = 0; type < 16; ++type)
        tubes.push_back(static_cast<std::uint8_t>(type + 40));
    feed(hexText(tubes));
    for (unsigned type = 0; type < 16; ++type)
        EXPECT_EQ(m_state.tubeCount(type), type + 40);
    EXPECT_FALSE(m_state.tubeCount(16));
}

TEST_F(BusStateTest, TalliesCountEachTypeByRouting) {
    for (const char* report : {"08 52 06", "08 52 07", "08 42 15", "08 72 06", "08 62 06",
                               "08 B2 04", "08 92 03", "30 80", "30 90", "30 D0", "30 A1"})
        feed(report);
    const TypeTally& quarter = m_state.coinTally(2);
    EXPECT_EQ(quarter.count(Routing::Tube), 2u);
    EXPECT_EQ(quarter.count(Routing::CashBox), 1u);
    EXPECT_EQ(quarter.count(Routing::Reject), 1u);
    EXPECT_EQ(quarter.count(Routing::NotUsed), 1u);
    EXPECT_EQ(quarter.count(Routing::DispensedManually), 4u); // 3 coins, then 1
    EXPECT_EQ(m_state.coinTally(0).count(Routing::Tube), 0u);
    const TypeTally& dollar = m_state.billTally(0);
    EXPECT_EQ(dollar.count(Routing::Stacked), 1u);
    EXPECT_EQ(dollar.count(Routing::Escrow), 1u);
    EXPECT_EQ(dollar.count(Routing::ToRecyclerManual), 1u);
    EXPECT_EQ(m_state.billTally(1).count(Routing::Returned), 1u);
    // A type beyond the table yields a tally of zeros, so callers may ask for any number.
    EXPECT_EQ(m_state.billTally(99).count(Routing::Stacked), 0u);
}

TEST_F(BusStateTest, TextThatIsNoReportLeavesTheStateAlone) {
    const ReportExplanation explanation = feed("garbage");
    EXPECT_FALSE(explanation.busReport);
    // Text that is no report must not be booked on any device, not even on Unknown. That one is
    // for real reports from an address that is not recognized, such as 40 01 below.
    for (const Device device : {Device::Changer, Device::Validator, Device::Cashless1,
                                Device::Cashless2, Device::Unknown})
        EXPECT_EQ(m_state.condition(device).reports, 0u);
    feed("40 01");
    feed("10 03 00 64");
    EXPECT_EQ(m_state.condition(Device::Unknown).reports, 1u);
    EXPECT_EQ(m_state.condition(Device::Cashless1).reports, 1u);
    EXPECT_EQ(totals(), "0.00");
}

TEST_F(BusStateTest, ObserveGivesTheExplanationOfTheTablesInEffect) {
    EXPECT_EQ(feed("08 52 06").summary, explainReport("08 52 06", ValueTables::assumed()).summary);
    feed(changerSetup(5, 2, {1, 2, 10}));
    // The state already holds the changer's SETUP here. A coin report does not alter the tables,
    // so it does not matter which of the two arguments is evaluated first.
    EXPECT_EQ(feed("08 52 06").summary, explainReport("08 52 06", m_state.values()).summary);
    // Makes sure the two tables do give different texts; without this the comparisons above could
    // pass with the wrong table.
    EXPECT_NE(explainReport("08 52 06", m_state.values()).summary,
              explainReport("08 52 06", ValueTables::assumed()).summary);
}

} // namespace
} // namespace korvex
