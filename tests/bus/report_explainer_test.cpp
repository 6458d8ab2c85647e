/*
 * Checks how explainReport turns the hex text of one bus report into a device, a list of items and
 * a one-line summary. Most of the work is done by tables of rows: a row's text is explained with
 * the assumed value tables, and fieldsOf flattens the resulting items into strings that are
 * compared with the row. Long replies are built as bytes by small helpers and turned back into hex
 * text, so they take the same way through the parser as typed reports. The tests share no state;
 * the last one passes value tables of its own to show that values come from the argument.
 */
#include "bus/code_tables.h"
#include "bus/hex_digits.h"
#include "bus/report_explainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::string_literals;

// An item's kind and fields in one line, so that a table row states a whole report.
std::string fieldsOf(const ReportItem& item) {
    // The fields follow in a fixed order: coin, bill, routing, count, tube, code, value. A row's
    // strings must keep that order, since they are compared as whole text.
    std::string text(itemKindName(item.kind));
    // An unset field prints nothing while a zero prints as 0, so a row also states which fields
    // must be absent: "slugs count=0" has a count of zero and no code.
    const auto number = [&](const char* name, std::optional<unsigned> value) {
        if (value)
            text += " "s + name + "=" + std::to_string(*value);
    };
    number("coin", item.coinType);
    number("bill", item.billType);
    if (item.routing)
        text += " routing=" + std::string(routingName(*item.routing));
    number("count", item.count);
    number("tube", item.tubeCount);
    number("code", item.code);
    // A type missing from the table still has a value, printed as "value=value unknown". A
    // truncated item has none, and its row shows no value at all.
    if (item.value)
        text += " value=" + describeValue(*item.value);
    return text;
}

// Keeps the items in report order. A report of the address alone gives an empty list, which its
// row writes as S{}.
std::vector<std::string> fieldsOf(const ReportExplanation& explanation) {
    std::vector<std::string> lines;
    for (const ReportItem& item : explanation.items)
        lines.push_back(fieldsOf(item));
    return lines;
}

std::vector<std::string> textsOf(const ReportExplanation& explanation) {
    std::vector<std::string> texts;
    for (const ReportItem& item : explanation.items)
        texts.push_back(item.text);
    return texts;
}

ReportExplanation explainAssumed(std::string_view report) {
    return explainReport(report, ValueTables::assumed());
}

// Gives pairs parted by spaces, the form parseReportHex needs: it refuses pairs run together such
// as "0850". An address among the bytes is written like the others.
std::string hexText(const std::vector<std::uint8_t>& bytes) {
    return hexBytes(std::string(bytes.begin(), bytes.end()));
}

// ---- reading the hex text

struct HexCase {
    // Becomes part of the gtest name, so it must be unique within its table and made of letters
    // and digits, without spaces or punctuation.
    const char* name;
    std::string text;
    // nullopt means the text is refused. It differs from an empty vector, which no row expects:
    // even an empty text is refused.
    std::optional<std::vector<std::uint8_t>> bytes;
};

class ReportHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ReportHexTest, ReadsToleratedTextAndRefusesTheRest) {
    EXPECT_EQ(parseReportHex(GetParam().text), GetParam().bytes);
}

using B = std::vector<std::uint8_t>;

// Space, tab, CR and LF part the pairs, in any number and at both ends. Vertical tab does not, so
// a general white-space test such as isspace would let too much through. The ZeroByte row needs
// its s suffix: without it the literal would end at the NUL and become the valid "08 50".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportHexTest,
    ::testing::Values(HexCase{"BoardForm", "08 50 00", B{0x08, 0x50, 0x00}},
                      HexCase{"LowerCase", "08 40 4c", B{0x08, 0x40, 0x4C}},
                      HexCase{"MixedCase", "30 aB", B{0x30, 0xAB}},
                      HexCase{"ExtraSpaces", "   08  52   06  ", B{0x08, 0x52, 0x06}},
                      HexCase{"CrLfAtEnd", "08 03\r\n", B{0x08, 0x03}},
                      HexCase{"TabsAndLineEnds", "\t30\t06\n09\r", B{0x30, 0x06, 0x09}},
                      HexCase{"AddressOnly", "08", B{0x08}}, HexCase{"Empty", "", std::nullopt},
                      HexCase{"OnlySpaces", "  \r\n", std::nullopt},
                      HexCase{"OddDigit", "08 5", std::nullopt},
                      HexCase{"PairsRunTogether", "0850", std::nullopt},
                      HexCase{"NotHexDigit", "08 5G", std::nullopt},
                      HexCase{"Comma", "08,50", std::nullopt},
                      HexCase{"ZeroByte", "08 50\0"s, std::nullopt},
                      HexCase{"VerticalTab", "08\v50", std::nullopt},
                      HexCase{"HighByte", "08 \xC3\xA9", std::nullopt},
                      HexCase{"Words", "Received a Nickel", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportExplainerTest, TextThatIsNotHexIsNotABusReport) {
    // The s suffixes make this a list of std::string. One bad piece refuses the whole text: "08 50
    // 00 x" does not yield the deposit in front of the x.
    for (const std::string& report : {"hello"s, ""s, "08 5"s, "08 50 00 x"s, "\x01\x02"s}) {
        const ReportExplanation explanation = explainAssumed(report);
        EXPECT_FALSE(explanation.busReport) << report;
        EXPECT_FALSE(explanation.pollReply) << report;
        EXPECT_EQ(explanation.device, Device::Unknown) << report;
        EXPECT_EQ(explanation.summary, "not a bus report") << report;
        EXPECT_EQ(textsOf(explanation), std::vector<std::string>{"not a bus report"}) << report;
        // No code is shown because no byte was read; an unrecognised byte inside a real report
        // does carry its code.
        EXPECT_EQ(fieldsOf(explanation), std::vector<std::string>{"unrecognised"}) << report;
    }
}

// ---- POLL replies of both devices, item by item

struct ReportCase {
    // A POLL report and what must come of it. The fixture is used for both devices, with one table
    // for the changer and one for the validator.
    const char* name;
    std::string report;
    Device device;
    std::vector<std::string> items; // fieldsOf each item, in order
};

class PollReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PollReportTest, GivesTheItemsOfTheStandard) {
    const auto& c = GetParam();
    const ReportExplanation explanation = explainAssumed(c.report);
    // busReport says that the text was hex, not that its content made sense: rows of unrecognised
    // bytes expect it to be true as well.
    EXPECT_TRUE(explanation.busReport);
    EXPECT_EQ(explanation.device, c.device);
    EXPECT_EQ(fieldsOf(explanation), c.items);
}

using S = std::vector<std::string>;

// A deposit is two bytes. In 42h 15h the top bits 01 mark it, the next two (00) are the cash box,
// the low four are coin type 2, and 15h is 21 coins in the tube. A manual dispense has the top bit
// set: F5h is 1 111 0101, 7 coins of type 5. Slugs keep their count in the low five bits, 3Fh
// giving 31. A first byte with no second is truncated, and 1Dh ends the reading of items. Sixteen
// data bytes is the longest POLL reply.
INSTANTIATE_TEST_SUITE_P(
    Changer, PollReportTest,
    ::testing::Values(
        ReportCase{"DepositToCashBox", "08 42 15", Device::Changer,
                   S{"coin_deposited coin=2 routing=cash_box tube=21 value=0.25, assumed"}},
        ReportCase{"DepositToTube", "08 50 06", Device::Changer,
                   S{"coin_deposited coin=0 routing=tube tube=6 value=0.05, assumed"}},
        ReportCase{"DepositNotUsedRouting", "08 61 08", Device::Changer,
                   S{"coin_deposited coin=1 routing=not_used tube=8 value=0.10, assumed"}},
        ReportCase{"DepositRejected", "08 74 00", Device::Changer,
                   S{"coin_deposited coin=4 routing=reject tube=0 value=1.00, assumed"}},
        ReportCase{"QuarterToTubeWithAnyTubeCount", "08 52 1E", Device::Changer,
                   S{"coin_deposited coin=2 routing=tube tube=30 value=0.25, assumed"}},
        ReportCase{"TypeOutsideAssumedTable", "08 53 02", Device::Changer,
                   S{"coin_deposited coin=3 routing=tube tube=2 value=value unknown"}},
        ReportCase{"HighestCoinType", "08 4F FF", Device::Changer,
                   S{"coin_deposited coin=15 routing=cash_box tube=255 value=value unknown"}},
        ReportCase{"OneCoinDispensedManually", "08 92 06", Device::Changer,
                   S{"coin_dispensed_manually coin=2 count=1 tube=6 value=0.25, assumed"}},
        ReportCase{"SevenCoinsDispensedManually", "08 F5 03", Device::Changer,
                   S{"coin_dispensed_manually coin=5 count=7 tube=3 value=2.00, assumed"}},
        ReportCase{"NoSlugs", "08 20", Device::Changer, S{"slugs count=0"}},
        ReportCase{"OneSlug", "08 21", Device::Changer, S{"slugs count=1"}},
        ReportCase{"ThirtyOneSlugs", "08 3F", Device::Changer, S{"slugs count=31"}},
        ReportCase{"ZeroByteUnrecognised", "08 00", Device::Changer, S{"unrecognised code=0"}},
        ReportCase{"0EhUnrecognised", "08 0E", Device::Changer, S{"unrecognised code=14"}},
        ReportCase{"1AhUnrecognised", "08 1A", Device::Changer, S{"unrecognised code=26"}},
        ReportCase{"TruncatedDeposit", "08 52", Device::Changer,
                   S{"truncated coin=2 routing=tube code=82"}},
        ReportCase{"TruncatedDispenseAfterStatus", "08 02 92", Device::Changer,
                   S{"changer_status code=2", "truncated coin=2 count=1 code=146"}},
        ReportCase{"PayoutBusyDefectiveSensorTubeJam", "08 02 04 07", Device::Changer,
                   S{"changer_status code=2", "changer_status code=4", "changer_status code=7"}},
        ReportCase{"ResetThenCoin", "08 0B 51 08", Device::Changer,
                   S{"changer_status code=11",
                     "coin_deposited coin=1 routing=tube tube=8 value=0.10, assumed"}},
        ReportCase{"TwoCoinsAndASlug", "08 52 06 41 6B 22", Device::Changer,
                   S{"coin_deposited coin=2 routing=tube tube=6 value=0.25, assumed",
                     "coin_deposited coin=1 routing=cash_box tube=107 value=0.10, assumed",
                     "slugs count=2"}},
        ReportCase{"FileTransferTakesTheRest", "08 0B 1D 01 08 52 06", Device::Changer,
                   S{"changer_status code=11", "file_transfer code=29"}},
        ReportCase{"FileTransferAlone", "08 1B", Device::Changer, S{"file_transfer code=27"}},
        ReportCase{"AddressOnly", "08", Device::Changer, S{}},
        ReportCase{"SixteenDataBytesStillPoll",
                   "08 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 20 21 22", Device::Changer,
                   S{"changer_status code=1", "changer_status code=2", "changer_status code=3",
                     "changer_status code=4", "changer_status code=5", "changer_status code=6",
                     "changer_status code=7", "changer_status code=8", "changer_status code=9",
                     "changer_status code=10", "changer_status code=11", "changer_status code=12",
                     "changer_status code=13", "slugs count=0", "slugs count=1", "slugs count=2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A bill is one byte: top bit set, three bits of routing, four of bill type. A3h is 1 010 0011,
// bill type 3 returned. 40h to 5Fh count attempts in the low five bits, so 5Fh is 31, and keep the
// code beside the count. Unrecognised bytes take up one item each and reading goes on after them,
// as in 0Dh 14h 1Ah.
INSTANTIATE_TEST_SUITE_P(
    Validator, PollReportTest,
    ::testing::Values(
        ReportCase{"Stacked", "30 80", Device::Validator,
                   S{"bill bill=0 routing=stacked value=1.00, assumed"}},
        ReportCase{"Escrow", "30 92", Device::Validator,
                   S{"bill bill=2 routing=escrow value=5.00, assumed"}},
        ReportCase{"Returned", "30 A3", Device::Validator,
                   S{"bill bill=3 routing=returned value=10.00, assumed"}},
        ReportCase{"ToRecycler", "30 B4", Device::Validator,
                   S{"bill bill=4 routing=to_recycler value=20.00, assumed"}},
        ReportCase{"DisabledRejected", "30 C1", Device::Validator,
                   S{"bill bill=1 routing=disabled_rejected value=2.00, assumed"}},
        ReportCase{"ToRecyclerManual", "30 D0", Device::Validator,
                   S{"bill bill=0 routing=to_recycler_manual value=1.00, assumed"}},
        ReportCase{"DispensedManually", "30 E2", Device::Validator,
                   S{"bill bill=2 routing=dispensed_manually value=5.00, assumed"}},
        ReportCase{"RecyclerToCashBox", "30 F5", Device::Validator,
                   S{"bill bill=5 routing=recycler_to_cash_box value=value unknown"}},
        ReportCase{"StackedWithTheFixedRowsTrailer", "30 80 09", Device::Validator,
                   S{"bill bill=0 routing=stacked value=1.00, assumed", "validator_status code=9"}},
        ReportCase{"ResetThenDisabled", "30 06 09", Device::Validator,
                   S{"validator_status code=6", "validator_status code=9"}},
        ReportCase{"NoAttemptsWhileDisabled", "30 40", Device::Validator,
                   S{"disabled_attempts count=0 code=64"}},
        ReportCase{"AttemptsWhileDisabled", "30 5F", Device::Validator,
                   S{"disabled_attempts count=31 code=95"}},
        ReportCase{"FileTransferTakesTheRest", "30 1F 80 06", Device::Validator,
                   S{"file_transfer code=31"}},
        ReportCase{"ZeroByte", "30 00", Device::Validator, S{"unrecognised code=0"}},
        ReportCase{"0DhTo1AhUnrecognised", "30 0D 14 1A", Device::Validator,
                   S{"unrecognised code=13", "unrecognised code=20", "unrecognised code=26"}},
        ReportCase{"20hUnrecognised", "30 20", Device::Validator, S{"unrecognised code=32"}},
        ReportCase{"RecyclerNotUsedCodes", "30 25 2B 2C 2D 2E", Device::Validator,
                   S{"unrecognised code=37", "unrecognised code=43", "unrecognised code=44",
                     "unrecognised code=45", "unrecognised code=46"}},
        ReportCase{"30hTo3FhAnd60hTo7FhUnrecognised", "30 30 3F 60 7F", Device::Validator,
                   S{"unrecognised code=48", "unrecognised code=63", "unrecognised code=96",
                     "unrecognised code=127"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- every status code with its text

struct StatusCase {
    // The address and one data byte. The rows carry no name, so gtest numbers them from 0.
    std::string report;
    ItemKind kind;
    std::string text;
};

class StatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTextTest, NamesTheStatus) {
    const auto& c = GetParam();
    const ReportExplanation explanation = explainAssumed(c.report);
    // Must be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(explanation.items.size(), 1u);
    const ReportItem& item = explanation.items.front();
    EXPECT_EQ(item.kind, c.kind);
    EXPECT_EQ(item.text, c.text);
    // Skips the address and its space: "08 0B" leaves "0B", read in base 16 as 11.
    EXPECT_EQ(item.code, std::stoul(c.report.substr(3), nullptr, 16));
}

// The 0Eh row sits just past the last status code, 0Dh, and fixes where the range ends.
INSTANTIATE_TEST_SUITE_P(
    Changer, StatusTextTest,
    ::testing::Values(
        StatusCase{"08 01", ItemKind::ChangerStatus, "escrow request (coin-return lever pressed)"},
        StatusCase{"08 02", ItemKind::ChangerStatus, "changer payout busy"},
        StatusCase{"08 03", ItemKind::ChangerStatus,
                   "no credit (coin validated but did not reach its credit point)"},
        StatusCase{"08 04", ItemKind::ChangerStatus, "defective tube sensor"},
        StatusCase{"08 05", ItemKind::ChangerStatus, "double arrival"},
        StatusCase{"08 06", ItemKind::ChangerStatus, "acceptor unplugged"},
        StatusCase{"08 07", ItemKind::ChangerStatus, "tube jam"},
        StatusCase{"08 08", ItemKind::ChangerStatus, "ROM checksum error"},
        StatusCase{"08 09", ItemKind::ChangerStatus, "coin routing error"},
        StatusCase{"08 0A", ItemKind::ChangerStatus, "changer busy"},
        StatusCase{"08 0B", ItemKind::ChangerStatus, "changer was reset"},
        StatusCase{"08 0C", ItemKind::ChangerStatus, "coin jam in the acceptance path"},
        StatusCase{"08 0D", ItemKind::ChangerStatus, "possible credited coin removal"},
        StatusCase{"08 0E", ItemKind::Unrecognised,
                   "not a POLL item; perhaps part of a reply to another command"}));

// The same byte means different things on the two devices: 09h is a routing error for a changer
// and "disabled" for a validator, so a text must be looked up by device first. The recycler codes
// have gaps; 25h lies between two that are known and must stay unrecognised.
INSTANTIATE_TEST_SUITE_P(
    Validator, StatusTextTest,
    ::testing::Values(
        StatusCase{"30 01", ItemKind::ValidatorStatus, "defective motor"},
        StatusCase{"30 02", ItemKind::ValidatorStatus, "sensor problem"},
        StatusCase{"30 03", ItemKind::ValidatorStatus, "validator busy"},
        StatusCase{"30 04", ItemKind::ValidatorStatus, "ROM checksum error"},
        StatusCase{"30 05", ItemKind::ValidatorStatus, "validator jammed"},
        StatusCase{"30 06", ItemKind::ValidatorStatus, "validator was reset"},
        StatusCase{"30 07", ItemKind::ValidatorStatus, "bill removed from escrow"},
        StatusCase{"30 08", ItemKind::ValidatorStatus, "cash box out of position"},
        StatusCase{"30 09", ItemKind::ValidatorStatus, "validator disabled"},
        StatusCase{"30 0A", ItemKind::ValidatorStatus, "invalid escrow request"},
        StatusCase{"30 0B", ItemKind::ValidatorStatus, "bill rejected (not identified)"},
        StatusCase{"30 0C", ItemKind::ValidatorStatus, "possible credited bill removal"},
        StatusCase{"30 21", ItemKind::RecyclerStatus, "recycler: escrow request"},
        StatusCase{"30 22", ItemKind::RecyclerStatus, "recycler: payout busy"},
        StatusCase{"30 23", ItemKind::RecyclerStatus, "recycler: dispenser busy"},
        StatusCase{"30 24", ItemKind::RecyclerStatus, "recycler: defective dispenser sensor"},
        StatusCase{"30 25", ItemKind::Unrecognised,
                   "not a POLL item; perhaps part of a reply to another command"},
        StatusCase{"30 26", ItemKind::RecyclerStatus, "recycler: dispenser did not start"},
        StatusCase{"30 27", ItemKind::RecyclerStatus, "recycler: dispenser jam"},
        StatusCase{"30 28", ItemKind::RecyclerStatus, "recycler: ROM checksum error"},
        StatusCase{"30 29", ItemKind::RecyclerStatus, "recycler: dispenser disabled"},
        StatusCase{"30 2A", ItemKind::RecyclerStatus, "recycler: bill waiting for removal"},
        StatusCase{"30 2F", ItemKind::RecyclerStatus, "recycler: filled key pressed"}));

// ---- texts and the one-line summary

TEST(ReportExplainerTest, SummaryNamesTheDeviceAndEveryItemInOrder) {
    // The device name comes first, then the item texts in report order, joined by semicolons.
    EXPECT_EQ(explainAssumed("30 06 09").summary,
              "bill validator: validator was reset; validator disabled");
    EXPECT_EQ(explainAssumed("08 02 04 07").summary,
              "coin changer: changer payout busy; defective tube sensor; tube jam");
    // The next three cases fix the wording of tube counts: 6 coins, 1 coin, 0 coins.
    EXPECT_EQ(explainAssumed("08 52 06").summary,
              "coin changer: coin type 2 (0.25, assumed) deposited, routed to its tube; 6 coins "
              "in its tube");
    EXPECT_EQ(explainAssumed("08 40 01").summary,
              "coin changer: coin type 0 (0.05, assumed) deposited, routed to the cash box; 1 "
              "coin in its tube");
    // Rejected coins have their own wording, and a type outside the table says that its value is
    // unknown instead of showing zero.
    EXPECT_EQ(explainAssumed("08 73 00").summary,
              "coin changer: coin type 3 (value unknown) rejected (returned to the customer); 0 "
              "coins in its tube");
    // A1h is 1 010 0001: 2 coins of type 1, and 2 times 0.10 makes the 0.20 in all.
    EXPECT_EQ(explainAssumed("08 A1 08").summary,
              "coin changer: 2 coins of type 1 (0.10, assumed) dispensed manually, 0.20 in all; 8 "
              "coins in its tube");
    EXPECT_EQ(explainAssumed("08 21").summary, "coin changer: 1 slug since the last report");
    EXPECT_EQ(explainAssumed("30 A3").summary,
              "bill validator: bill type 3 (10.00, assumed) returned");
    // 43h is 40h plus a count of 3.
    EXPECT_EQ(explainAssumed("30 43").summary,
              "bill validator: 3 attempts to insert a bill while disabled");
    // With no items to join, the summary says so instead of ending after the colon.
    EXPECT_EQ(explainAssumed("08").summary, "coin changer: no data bytes");
}

TEST(ReportExplainerTest, UnrecognisedByteIsNamedInTheSummary) {
    // 06h is a known status and 25h is not, so one report shows both kinds of text.
    const ReportExplanation explanation = explainAssumed("30 06 25");
    EXPECT_EQ(explanation.items.back().text,
              "not a POLL item; perhaps part of a reply to another command");
    // The item's own text does not name the byte, so the summary puts "25h:" before it. An
    // unrecognised byte also casts doubt on the whole report, hence the closing words that nothing
    // of it is counted.
    EXPECT_EQ(explanation.summary, "bill validator: validator was reset; 25h: not a POLL item; "
                                   "perhaps part of a reply to another command; possibly the "
                                   "reply to another command: no coin or bill of it counted");
}

TEST(ReportExplainerTest, TruncatedItemSaysWhatIsMissing) {
    // The first byte already gives type and routing, so the text keeps them and names what is
    // missing. No value is mentioned, not even for type 2, which the assumed table knows.
    EXPECT_EQ(explainAssumed("08 52").items[0].text,
              "coin type 2 deposited, routed to its tube, but the tube count is missing: item "
              "truncated");
    // B0h is 1 011 0000: 3 coins of type 0.
    EXPECT_EQ(explainAssumed("08 B0").items[0].text,
              "3 coins of type 0 dispensed manually, but the tube count is missing: item "
              "truncated");
}

TEST(ReportExplainerTest, FileTransferOwnsEveryByteAfterIt) {
    // Read as items of their own, 80h would be a stacked bill and 06h a reset. Behind 1Dh they are
    // message content, so no money may come of them.
    const ReportExplanation explanation = explainAssumed("30 1D 01 30 80 06");
    ASSERT_EQ(explanation.items.size(), 1u);
    // The count leaves out the 1Dh itself: four bytes follow it.
    EXPECT_EQ(explanation.items[0].text, "file-transport-layer message 1Dh, 4 bytes: 01 30 80 06");
    // With nothing after the code the text ends in words, not in "0 bytes:" and an empty list.
    EXPECT_EQ(explainAssumed("08 1E").items[0].text,
              "file-transport-layer message 1Eh, no further bytes");
}

TEST(ReportExplainerTest, UnknownAddressIsAnUnknownDevice) {
    const ReportExplanation explanation = explainAssumed("40 02 80");
    // The text is valid hex, so it is a bus report, but without a known device it cannot be called
    // a POLL reply.
    EXPECT_TRUE(explanation.busReport);
    EXPECT_FALSE(explanation.pollReply);
    EXPECT_EQ(explanation.device, Device::Unknown);
    EXPECT_EQ(explanation.address, 0x40);
    // The data bytes make one item together, without a code. 80h would be a stacked bill from a
    // validator, and must not be taken for one here.
    EXPECT_EQ(fieldsOf(explanation), S{"unrecognised"});
    EXPECT_EQ(explanation.summary,
              "unknown device (address 40h): data bytes of a device this program does not "
              "know: 02 80");
}

TEST(ReportExplainerTest, CashlessRepliesAreNamedNotExplained) {
    // 03h is the reply code. The three data bytes in the summary include it: 03, 00 and 64.
    const ReportExplanation first = explainAssumed("10 03 00 64");
    EXPECT_EQ(first.device, Device::Cashless1);
    EXPECT_FALSE(first.pollReply);
    EXPECT_EQ(fieldsOf(first), S{"unrecognised code=3"});
    EXPECT_EQ(first.summary, "cashless device #1: cashless reply 03h (begin session), 3 data "
                             "bytes, not explained further");
    // A code without a name still gets the device and the byte count; 0Fh alone is 1 data byte, in
    // the singular.
    const ReportExplanation second = explainAssumed("60 0F");
    EXPECT_EQ(second.device, Device::Cashless2);
    EXPECT_EQ(second.summary, "cashless device #2: cashless reply 0Fh, a code of no cashless "
                              "reply, 1 data byte, not explained further");
}

// ---- the fixed rows read by the standard

// Every credit row of the fixed tables is a coin or a bill whose assumed value is the row's
// credit value; the assumed table is the one those rows name.
TEST(ReportExplainerTest, FixedCreditRowsAgreeWithTheAssumedTable) {
    // Ties the two tables together: changing a credit row or an assumed value without the other
    // fails here, with the row's codeHead in the message.
    for (const CreditRow& row : kCreditTable) {
        const ReportExplanation explanation = explainAssumed(row.codeHead);
        // The ASSERT lines guard front() and the uses of item.value below. A failure of one ends
        // the test, so later rows go unchecked until it is mended.
        ASSERT_FALSE(explanation.items.empty()) << row.codeHead;
        const ReportItem& item = explanation.items.front();
        ASSERT_TRUE(item.value) << row.codeHead;
        ASSERT_EQ(item.value->kind, TypeValue::Kind::Money) << row.codeHead;
        EXPECT_TRUE(item.value->assumed) << row.codeHead;
        EXPECT_EQ(item.value->amount.decimals, 2) << row.codeHead;
        // Units are hundredths here, given the 2 decimals checked above: 0.25 is 25. Rounding is
        // needed because a decimal fraction times 100 in floating point can land just under the
        // whole number, and a plain cast would lose one unit.
        EXPECT_EQ(item.value->amount.units, std::lround(row.creditValue * 100)) << row.codeHead;
        // The address at the head of the row tells coin from bill. For bills the routing is
        // checked too: a credit row must be a stacked bill, not one in escrow or returned.
        if (row.codeHead.starts_with("08")) {
            EXPECT_EQ(item.kind, ItemKind::CoinDeposited) << row.codeHead;
        } else {
            EXPECT_EQ(item.kind, ItemKind::Bill) << row.codeHead;
            EXPECT_EQ(item.routing, Routing::Stacked) << row.codeHead;
        }
    }
}

// ---- replies told by their length

std::vector<std::uint8_t> changerSetup(std::uint8_t scaling, std::uint8_t decimals,
                                       std::vector<std::uint8_t> credits) {
    // Address, feature level 3, currency 1840h, scaling, decimals, then the routing bits 0007h,
    // which stand for coin types 0, 1 and 2.
    std::vector<std::uint8_t> bytes{0x08, 0x03, 0x18, 0x40, scaling, decimals, 0x00, 0x07};
    // Pads with zeros, or cuts, to 16 credits. With the 7 bytes before them that makes 23 data
    // bytes, the length by which a changer's full SETUP is known.
    credits.resize(16, 0);
    bytes.insert(bytes.end(), credits.begin(), credits.end());
    return bytes;
}

std::vector<std::uint8_t> validatorSetup(std::uint16_t scaling, std::uint8_t decimals,
                                         std::vector<std::uint8_t> credits) {
    // Unlike the changer's, the scaling factor takes two bytes, high byte first: 100 is 00h 64h.
    // After the decimals come the capacity 01F4h (500 bills), the security levels 0003h and FFh
    // for escrow.
    std::vector<std::uint8_t> bytes{0x30,
                                    0x01,
                                    0x19,
                                    0x78,
                                    static_cast<std::uint8_t>(scaling >> 8),
                                    static_cast<std::uint8_t>(scaling & 0xFF),
                                    decimals,
                                    0x01,
                                    0xF4,
                                    0x00,
                                    0x03,
                                    0xFF};
    // 11 bytes stand before the credits, so 16 credits give the 27 data bytes of a validator's
    // full SETUP.
    credits.resize(16, 0);
    bytes.insert(bytes.end(), credits.begin(), credits.end());
    return bytes;
}

TEST(ReportExplainerTest, ChangerSetupGivesValuesFromCreditScalingAndDecimals) {
    // A value is credit times scaling, with the point set by the decimals: credit 20 times 5 is
    // 100, and with 2 decimals 1.00. FFh is no number but marks a vend token.
    const auto report = hexText(changerSetup(5, 2, {1, 2, 5, 20, 0xFF}));
    const ReportExplanation explanation = explainAssumed(report);
    EXPECT_FALSE(explanation.pollReply);
    EXPECT_EQ(fieldsOf(explanation), S{"setup"});
    // Types with credit 0 are left out of the list of values; of the 16 sent, five are named.
    EXPECT_EQ(explanation.items[0].text,
              "SETUP reply: feature level 3, currency 1840h (ISO 4217 numeric 840), coin "
              "scaling factor 5, 2 decimal places, coin types routable to tubes: 0, 1, 2; coin "
              "values: type 0 0.05, type 1 0.10, type 2 0.25, type 3 1.00, type 4 vend token; "
              "values adopted");
    // Must hold before the dereference below. The table comes back to the caller with the
    // explanation.
    ASSERT_TRUE(explanation.setupValues);
    const ValueTable& coins = *explanation.setupValues;
    // The last field is the assumed mark: false, because the device itself stated this value.
    EXPECT_EQ(coins.value(3), (TypeValue{TypeValue::Kind::Money, {100, 2}, false}));
    EXPECT_EQ(coins.value(4).kind, TypeValue::Kind::VendToken);
    // Credit 0 makes the type unknown, not a coin worth 0.00.
    EXPECT_EQ(coins.value(5).kind, TypeValue::Kind::Unknown);
    ASSERT_TRUE(coins.setup);
    EXPECT_EQ(coins.setup->currencyCode, 0x1840);
}

TEST(ReportExplainerTest, ValidatorSetupGivesValuesFromCreditScalingAndDecimals) {
    // Credit 10 times scaling 100 is 1000, with 2 decimals 10.00. Type 3 has credit 0 between two
    // known types, so the text must skip it and still number the vend token as type 4.
    const auto report = hexText(validatorSetup(100, 2, {1, 5, 10, 0, 0xFF}));
    const ReportExplanation explanation = explainAssumed(report);
    EXPECT_EQ(fieldsOf(explanation), S{"setup"});
    EXPECT_EQ(explanation.items[0].text,
              "SETUP reply: feature level 1, currency 1978h (ISO 4217 numeric 978), bill "
              "scaling factor 100, 2 decimal places, stacker capacity 500 bills, security "
              "levels 0003h, escrow yes; bill values: type 0 1.00, type 1 5.00, type 2 10.00, "
              "type 4 vend token; values adopted");
    ASSERT_TRUE(explanation.setupValues);
    EXPECT_EQ(explanation.setupValues->value(2),
              (TypeValue{TypeValue::Kind::Money, {1000, 2}, false}));
    EXPECT_EQ(explanation.setupValues->value(4).kind, TypeValue::Kind::VendToken);
}

TEST(ReportExplainerTest, TubeStatusGivesEveryTubeCount) {
    // The two bytes after the address are the full flags: 0005h has bits 0 and 2 set, so types 0
    // and 2 are full. Sixteen counts follow, 0, 3, 6 up to 45, making 18 data bytes.
    std::vector<std::uint8_t> bytes{0x08, 0x00, 0x05};
    for (std::uint8_t count = 0; count < 16; ++count)
        bytes.push_back(static_cast<std::uint8_t>(count * 3));
    const ReportExplanation explanation = explainAssumed(hexText(bytes));
    // The loop and the lines after it index the items, so the count has to be right first.
    ASSERT_EQ(explanation.items.size(), 16u);
    for (unsigned type = 0; type < 16; ++type) {
        EXPECT_EQ(explanation.items[type].kind, ItemKind::TubeStatus);
        EXPECT_EQ(explanation.items[type].coinType, type);
        EXPECT_EQ(explanation.items[type].tubeCount, type * 3);
    }
    // A tube reported full while it holds no coins is called bad. Type 0 is such a tube; type 2 is
    // full as well but holds 6 coins, so it is not.
    EXPECT_EQ(explanation.items[0].text,
              "coin type 0 tube: 0 coins, full with a count of 0: a bad tube");
    EXPECT_TRUE(explanation.items[0].badTube);
    EXPECT_FALSE(explanation.items[2].badTube);
    EXPECT_EQ(explanation.items[1].text, "coin type 1 tube: 3 coins");
    EXPECT_EQ(explanation.items[2].text, "coin type 2 tube: 6 coins, full");
}

// Builds the data bytes of an EXPANSION ID reply, 29 without the optional features and 33 with
// them, and puts the address before them as text.
std::string identificationReport(std::string address, bool withFeatures) {
    std::vector<std::uint8_t> bytes;
    // 3 characters of manufacturer, 12 of serial number and 12 of model. The model is filled up
    // with NULs and a space, and the expected text shows neither. The s suffix keeps the NULs,
    // which would otherwise end the string.
    for (const char c : "ABC000000012345MODEL-7\0\0\0\0 "s)
        bytes.push_back(static_cast<std::uint8_t>(c));
    // The version is shown by its hex digits: 01h 23h reads as 0123.
    bytes.push_back(0x01);
    bytes.push_back(0x23);
    if (withFeatures) {
        for (const std::uint8_t b : {0x00, 0x00, 0x00, 0x03})
            bytes.push_back(b);
    }
    return address + " " + hexText(bytes);
}

TEST(ReportExplainerTest, IdentificationRepliesAreToldByLength) {
    // The changer's reply has the long form, 33 data bytes.
    const ReportExplanation changer = explainAssumed(identificationReport("08", true));
    EXPECT_EQ(fieldsOf(changer), S{"identification"});
    EXPECT_EQ(changer.items[0].text,
              "EXPANSION ID reply: manufacturer \"ABC\", serial number \"000000012345\", model "
              "\"MODEL-7\", software version 0123, optional features 00000003h");
    // The validator has both forms, and without the four feature bytes the text ends at the
    // software version.
    const ReportExplanation level1 = explainAssumed(identificationReport("30", false));
    EXPECT_EQ(fieldsOf(level1), S{"identification"});
    EXPECT_EQ(level1.items[0].text,
              "EXPANSION ID reply: manufacturer \"ABC\", serial number \"000000012345\", model "
              "\"MODEL-7\", software version 0123");
    EXPECT_EQ(fieldsOf(explainAssumed(identificationReport("30", true))), S{"identification"});
    // 29 data bytes are no changer reply.
    EXPECT_EQ(fieldsOf(explainAssumed(identificationReport("08", false))), S{"unrecognised"});
}

struct LongCase {
    const char* name;
    std::string address;
    // Counts data bytes, without the address.
    std::size_t length;
    ItemKind kind;
};

class LongReportTest : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongReportTest, IsToldByItsLength) {
    const auto& c = GetParam();
    // With 80h throughout, the length is what tells the replies apart. A validator's 80h would
    // otherwise read as a stacked bill, over and over. A full-length SETUP keeps its kind even
    // with this impossible feature level; whether its values may be used is another question.
    const ReportExplanation explanation =
        explainAssumed(c.address + " " + hexText(std::vector<std::uint8_t>(c.length, 0x80)));
    ASSERT_FALSE(explanation.items.empty());
    EXPECT_FALSE(explanation.pollReply);
    EXPECT_EQ(explanation.items.front().kind, c.kind);
    if (c.kind == ItemKind::Unrecognised) {
        ASSERT_EQ(explanation.items.size(), 1u);
        // rfind with position 0 looks at the start alone, so 0 means that the text begins with
        // these words.
        EXPECT_EQ(explanation.items[0].text.rfind("a reply of " + std::to_string(c.length) +
                                                      " data bytes: longer than any POLL reply",
                                                  0),
                  0u);
    }
}

// A length has meaning for one device and not for the other: 23 is a changer's SETUP and 27 a
// validator's, while 29, 32 and 34 belong to the validator. The Changer17 row is one byte past the
// longest POLL reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongReportTest,
    ::testing::Values(LongCase{"ChangerSetup", "08", 23, ItemKind::Setup},
                      LongCase{"ChangerTubeStatus", "08", 18, ItemKind::TubeStatus},
                      LongCase{"ChangerId", "08", 33, ItemKind::Identification},
                      LongCase{"Changer17", "08", 17, ItemKind::Unrecognised},
                      LongCase{"Changer27", "08", 27, ItemKind::Unrecognised},
                      LongCase{"Changer40", "08", 40, ItemKind::Unrecognised},
                      LongCase{"ValidatorSetup", "30", 27, ItemKind::Setup},
                      LongCase{"ValidatorIdLevel1", "30", 29, ItemKind::Identification},
                      LongCase{"ValidatorId", "30", 33, ItemKind::Identification},
                      LongCase{"Validator18", "30", 18, ItemKind::Unrecognised},
                      LongCase{"Validator23", "30", 23, ItemKind::Unrecognised},
                      LongCase{"RecyclerPayoutStatus", "30", 32, ItemKind::RecyclerReply},
                      LongCase{"RecyclerBillDispenseStatus", "30", 34, ItemKind::RecyclerReply},
                      LongCase{"Changer32", "08", 32, ItemKind::Unrecognised},
                      LongCase{"Changer34", "08", 34, ItemKind::Unrecognised}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportExplainerTest, LongReportOfAnotherLengthSaysSoPlainly) {
    // The text lists the lengths that would have been known, so a reader of the log can compare
    // them with the 20 that came.
    EXPECT_EQ(explainAssumed("30 " + hexText(std::vector<std::uint8_t>(20, 0x80))).summary,
              "bill validator: a reply of 20 data bytes: longer than any POLL reply, and of no "
              "length this device's replies have (SETUP 27, EXPANSION ID 29 or 33, recycler "
              "PAYOUT STATUS 32, BILL DISPENSE STATUS 34)");
}

// ---- what no POLL reply can be: file transfers, SETUP replies, replies to other commands

std::string filled(std::string head, std::size_t dataBytes, std::uint8_t fill) {
    // Data bytes already in the head, without the address. The head must be valid hex, and
    // dataBytes no smaller than this count, because the unsigned subtraction below would wrap
    // round. For filled("08 1D 00 01", 23, 0x05) it is 3, so 20 bytes of 05h are added.
    const std::size_t have = parseReportHex(head)->size() - 1;
    return head + " " + hexText(std::vector<std::uint8_t>(dataBytes - have, fill));
}

struct WholeReportCase {
    const char* name;
    std::string report;
    std::vector<std::string> items; // fieldsOf each item
    // True when the report is read as POLL items. A file transfer or SETUP recognised as a whole
    // has it false, even when short enough for a POLL reply.
    bool pollReply;
    // Set for a POLL reading that holds a truncated or unrecognised item, or a file transfer after
    // other items. It is a doubt about the whole report, not about that item alone.
    bool possiblyOtherReply;
};

class WholeReportTest : public ::testing::TestWithParam<WholeReportCase> {};

TEST_P(WholeReportTest, IsReadAsOneReplyAndGivesNoValues) {
    const auto& c = GetParam();
    const ReportExplanation explanation = explainAssumed(c.report);
    EXPECT_EQ(fieldsOf(explanation), c.items);
    EXPECT_EQ(explanation.pollReply, c.pollReply);
    EXPECT_EQ(explanation.possiblyOtherReply, c.possiblyOtherReply);
    // Holds for all rows, the short SETUP replies among them: a reply cut short must not replace
    // the value tables.
    EXPECT_FALSE(explanation.setupValues);
}

// The first data byte is looked at before the length: with 1Dh in front, 23 data bytes are no
// SETUP and 18 no tube status. 34 data bytes still make a message, 35 do not. When a transfer code
// comes after POLL items, the items before it are kept and the report is marked as doubtful.
INSTANTIATE_TEST_SUITE_P(
    FileTransfer, WholeReportTest,
    ::testing::Values(
        // 23, 18 and 33 data bytes: the lengths of SETUP, TUBE STATUS and EXPANSION ID.
        WholeReportCase{"OfSetupLength", filled("08 1D 00 01", 23, 0x05),
                        S{"file_transfer code=29"}, false, false},
        WholeReportCase{"OfTubeStatusLength", filled("08 1D 00 01 41", 18, 0x00),
                        S{"file_transfer code=29"}, false, false},
        WholeReportCase{"OfIdLength", filled("08 1D 00 01 41", 33, 0x20),
                        S{"file_transfer code=29"}, false, false},
        WholeReportCase{"SendBlockOf34", filled("08 1D 00 01", 34, 0x52),
                        S{"file_transfer code=29"}, false, false},
        WholeReportCase{"ValidatorOf27", filled("30 1F 00 01", 27, 0x80),
                        S{"file_transfer code=31"}, false, false},
        WholeReportCase{"ValidatorOf34", filled("30 1D", 34, 0x80), S{"file_transfer code=29"},
                        false, false},
        WholeReportCase{"WithinPollLength", "08 1E 52 06", S{"file_transfer code=30"}, false,
                        false},
        WholeReportCase{"LongerThanAnyMessage", filled("08 1D", 35, 0x00), S{"unrecognised"}, false,
                        false},
        WholeReportCase{"AfterPollItems", "08 52 06 1D 01 08",
                        S{"coin_deposited coin=2 "
                          "routing=tube tube=6 "
                          "value=0.25, assumed",
                          "file_transfer code=29"},
                        true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// To pass as a short SETUP, a report needs the whole head before the credits: 7 data bytes for a
// changer, 11 for a validator. A believable feature level is needed too; 05h is refused. If all
// bytes are POLL items, the POLL reading wins, since a run of status codes can look like a SETUP
// head.
INSTANTIATE_TEST_SUITE_P(
    ShortSetup, WholeReportTest,
    ::testing::Values(
        // The standard's own US changer SETUP example: 12 data bytes, the credits cut short.
        WholeReportCase{"ChangerExample", "08 02 00 01 05 02 00 03 01 02 05 14 FF", S{"setup"},
                        false, false},
        WholeReportCase{"ChangerHeadOnly", "08 03 18 40 05 02 00 07", S{"setup"}, false, false},
        WholeReportCase{"ChangerOf20", filled("08 03 19 78 05 02 00 07 01", 20, 0x00), S{"setup"},
                        false, false},
        WholeReportCase{"ValidatorHeadOnly", "30 01 00 01 00 64 02 01 F4 00 00 FF", S{"setup"},
                        false, false},
        WholeReportCase{"ValidatorOf20", filled("30 02 18 40 00 64 02 01 F4 00 03 00 01", 20, 0),
                        S{"setup"}, false, false},
        // Without its routing bytes it is no SETUP: POLL items that may answer another command.
        WholeReportCase{"ChangerWithoutRouting", "08 02 00 01 05 02 00",
                        S{"changer_status code=2", "unrecognised code=0", "changer_status code=1",
                          "changer_status code=5", "changer_status code=2", "unrecognised code=0"},
                        true, true},
        // Every byte a POLL item: a POLL reply, whatever its first bytes would say as a SETUP.
        WholeReportCase{"EveryBytePollItems", "08 02 01 02 05 02 03 04",
                        S{"changer_status code=2", "changer_status code=1", "changer_status code=2",
                          "changer_status code=5", "changer_status code=2", "changer_status code=3",
                          "changer_status code=4"},
                        true, false},
        WholeReportCase{"ImplausibleLevel", filled("08 05 00 01 05 02 00 07", 20, 0x00),
                        S{"unrecognised"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The bill or coin in front stays in the list, but one byte that does not fit marks the report.
// "30 81 64" starts like a stacked bill of type 1 and is doubted because of 64h, while "30 80 09"
// fits to its end and is not.
INSTANTIATE_TEST_SUITE_P(
    OtherCommandsReply, WholeReportTest,
    ::testing::Values(
        // A STACKER reply has the shape of a stacked bill and a byte that is no POLL item.
        WholeReportCase{
            "StackerReply", "30 81 64",
            S{"bill bill=1 routing=stacked value=2.00, assumed", "unrecognised code=100"}, true,
            true},
        WholeReportCase{"CoinThenZeroByte", "08 52 06 00",
                        S{"coin_deposited coin=2 routing=tube tube=6 value=0.25, assumed",
                          "unrecognised code=0"},
                        true, true},
        WholeReportCase{"CoinThenTruncated", "08 52 06 52",
                        S{"coin_deposited coin=2 routing=tube tube=6 value=0.25, assumed",
                          "truncated coin=2 routing=tube code=82"},
                        true, true},
        WholeReportCase{
            "EveryBytePollItem", "30 80 09",
            S{"bill bill=0 routing=stacked value=1.00, assumed", "validator_status code=9"}, true,
            false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportExplainerTest, PossiblyAnotherReplyIsSaidLastInTheSummary) {
    EXPECT_EQ(explainAssumed("30 81 64").summary,
              "bill validator: bill type 1 (2.00, assumed) stacked; 64h: not a POLL item; perhaps "
              "part of a reply to another command; possibly the reply to another command: no "
              "coin or bill of it counted");
    // A transfer that starts the report is certain, so the closing words about another command are
    // not added.
    EXPECT_EQ(explainAssumed("08 1D 00 01").summary,
              "coin changer: file-transport-layer message 1Dh, 2 bytes: 00 01");
}

TEST(ReportExplainerTest, ShortSetupIsToldAsAPossibleOneNeverAdopted) {
    // Five credit bytes are present, 01 02 05 14 FF, yet the text lists no coin values, because
    // the reply has 12 of its 23 data bytes.
    const ReportExplanation explanation = explainAssumed("08 02 00 01 05 02 00 03 01 02 05 14 FF");
    ASSERT_EQ(explanation.items.size(), 1u);
    EXPECT_EQ(explanation.items[0].adopted, false);
    // The first digit of the currency code picks its reading: 0001h is a telephone country code,
    // where 1840h is an ISO 4217 number. Routing 0003h stands for types 0 and 1.
    EXPECT_EQ(explanation.items[0].text,
              "possibly a SETUP reply with its last bytes left out: feature level 2, currency "
              "0001h (telephone country code 001), coin scaling factor 5, 2 decimal places, coin "
              "types routable to tubes: 0, 1; not adopted: only 12 of 23 data bytes");
    // The validator's head alone: the capacity, security levels and escrow are still told, since
    // they stand before the credits.
    EXPECT_EQ(explainAssumed("30 01 00 01 00 64 02 01 F4 00 00 FF").items[0].text,
              "possibly a SETUP reply with its last bytes left out: feature level 1, currency "
              "0001h (telephone country code 001), bill scaling factor 100, 2 decimal places, "
              "stacker capacity 500 bills, security levels 0000h, escrow yes; not adopted: only "
              "11 of 27 data bytes");
}

struct SetupCase {
    const char* name;
    std::string report;
    std::string ending; // how the SETUP item's text ends
};

class SetupAdoptionTest : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupAdoptionTest, AdoptsOnlyAPlausibleFullSetup) {
    const auto& c = GetParam();
    const ReportExplanation explanation = explainAssumed(c.report);
    ASSERT_EQ(fieldsOf(explanation), S{"setup"});
    // The expected ending also says whether the row is to be adopted, so a row cannot contradict
    // itself. The refusals say "not adopted:" and then the reason, and so do not end in these
    // words.
    const bool adopted = c.ending.ends_with("values adopted");
    EXPECT_EQ(explanation.items[0].adopted, adopted);
    // Text, flag and table must agree: a table is handed out exactly when the text says that its
    // values were adopted.
    EXPECT_EQ(explanation.setupValues.has_value(), adopted);
    EXPECT_TRUE(explanation.items[0].text.ends_with(c.ending)) << explanation.items[0].text;
}

// Adoption needs a feature level of 2 or 3 for a changer, 1 or 2 for a validator, a currency code
// starting with 0 or 1, a scaling factor other than 0 and at most 4 decimals. Four is still good:
// credit 1 times 5 is 0.0005. When several rules fail, all the reasons are given in the order of
// the bytes, as for level 1, 2345h and 42h, which is 66 decimals.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupAdoptionTest,
    ::testing::Values(
        SetupCase{"ChangerLevel3", hexText(changerSetup(5, 2, {1})),
                  "; coin values: type 0 0.05; values adopted"},
        SetupCase{"ChangerLevel2", filled("08 02 00 01 05 02 00 03 01", 23, 0),
                  "; coin values: type 0 0.05; values adopted"},
        SetupCase{"ChangerFourDecimals", filled("08 03 19 78 05 04 00 03 01", 23, 0),
                  "; coin values: type 0 0.0005; values adopted"},
        SetupCase{"ChangerLevel1BadCurrencyAndDecimals", filled("08 01 23 45 67 42 00 03", 23, 1),
                  "; not adopted: feature level 1 (a changer's is 2 or 3), currency code 2345h "
                  "(its first digit is 0 or 1), 66 decimal places (at most 4)"},
        SetupCase{"ChangerScalingZero", hexText(changerSetup(0, 2, {1, 2})),
                  "; not adopted: scaling factor 0"},
        SetupCase{"ChangerFiveDecimals", hexText(changerSetup(5, 5, {1})),
                  "; not adopted: 5 decimal places (at most 4)"},
        SetupCase{"ValidatorLevel1", hexText(validatorSetup(100, 2, {1})),
                  "; bill values: type 0 1.00; values adopted"},
        SetupCase{"ValidatorLevel2", filled("30 02 18 40 00 64 02 01 F4 00 03 FF 01", 27, 0),
                  "; bill values: type 0 1.00; values adopted"},
        SetupCase{"ValidatorLevel3", filled("30 03 18 40 00 64 02 01 F4 00 03 FF 01", 27, 0),
                  "; not adopted: feature level 3 (a validator's is 1 or 2)"},
        SetupCase{"ValidatorCurrency2xxx", filled("30 01 28 40 00 64 02 01 F4 00 03 FF 01", 27, 0),
                  "; not adopted: currency code 2840h (its first digit is 0 or 1)"},
        SetupCase{"ValidatorScalingZero", hexText(validatorSetup(0, 2, {1, 2})),
                  "; not adopted: scaling factor 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- addresses

struct AddressCase {
    std::uint8_t address;
    Device device;
};

class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, TheTopFiveBitsNameTheDevice) {
    const auto& c = GetParam();
    std::string report;
    // Writes the address as two hex digits, so the space before the data byte has to be added by
    // hand.
    appendHexByte(report, c.address);
    EXPECT_EQ(explainAssumed(report + " 0B").device, c.device) << report;
}

// Masking the low three bits gives the device: 0Bh and 0Fh both become 08h, the changer, while 07h
// becomes 00h and 10h is the next device. The rows take the first and last address of each known
// range, with neighbours outside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressTest,
    ::testing::Values(AddressCase{0x07, Device::Unknown}, AddressCase{0x08, Device::Changer},
                      AddressCase{0x0B, Device::Changer}, AddressCase{0x0F, Device::Changer},
                      AddressCase{0x10, Device::Cashless1}, AddressCase{0x13, Device::Cashless1},
                      AddressCase{0x17, Device::Cashless1}, AddressCase{0x18, Device::Unknown},
                      AddressCase{0x2F, Device::Unknown}, AddressCase{0x30, Device::Validator},
                      AddressCase{0x33, Device::Validator}, AddressCase{0x37, Device::Validator},
                      AddressCase{0x38, Device::Unknown}, AddressCase{0x60, Device::Cashless2},
                      AddressCase{0x67, Device::Cashless2}, AddressCase{0x68, Device::Unknown},
                      AddressCase{0x40, Device::Unknown}, AddressCase{0xF8, Device::Unknown}));

TEST(ReportExplainerTest, AnAddressBesideTheFirstIsNamedInTheSummary) {
    // The address is shown when it is not the first of its range, since the device name alone
    // would hide the difference; the plain 08h below shows none.
    EXPECT_EQ(explainAssumed("0B 02").summary, "coin changer (address 0Bh): changer payout busy");
    EXPECT_EQ(explainAssumed("13 05 00").summary,
              "cashless device #1 (address 13h): cashless reply 05h (vend approved), 2 data "
              "bytes, not explained further");
    EXPECT_EQ(explainAssumed("08 02").summary, "coin changer: changer payout busy");
}

TEST(ReportExplainerTest, ManualDispenseSaysItsTotal) {
    // F2h is 1 111 0010: 7 coins of type 2, and 7 times 0.25 is 1.75. The tube count 14h is 20.
    EXPECT_EQ(explainAssumed("08 F2 14").items[0].text,
              "7 coins of type 2 (0.25, assumed) dispensed manually, 1.75 in all; 20 coins in its "
              "tube");
    // Without a value there is no total to give, so that part is left out and not shown as zero.
    EXPECT_EQ(explainAssumed("08 F3 14").items[0].text,
              "7 coins of type 3 (value unknown) dispensed manually; 20 coins in its tube");
}

// ---- the value tables in use

TEST(ReportExplainerTest, ValuesComeFromTheTablesPassedIn) {
    ValueTables tables = ValueTables::assumed();
    // Credit 7 for coin type 3, times scaling 10, is 70, and with 1 decimal 7.0. The types before
    // it get credit 0.
    const auto setup = changerSetup(10, 1, {0, 0, 0, 7});
    // coinValuesFromSetup takes the data bytes without the address, hence subspan(1). The
    // dereference relies on this SETUP being a full and plausible one.
    tables.coins = *coinValuesFromSetup(std::span(setup).subspan(1));
    const ReportExplanation explanation = explainReport("08 53 04 52 04", tables);
    // The new table replaces the assumed one as a whole: type 2, 0.25 by assumption, is now
    // unknown because this SETUP gives it credit 0. The value 7.0 comes without the word
    // "assumed".
    EXPECT_EQ(fieldsOf(explanation),
              (S{"coin_deposited coin=3 routing=tube tube=4 value=7.0",
                 "coin_deposited coin=2 routing=tube tube=4 value=value unknown"}));
    // A second call with the same arguments gives equal items, so explaining a report leaves
    // nothing behind that changes the next result.
    EXPECT_EQ(explainReport("08 53 04 52 04", tables).items, explanation.items);
}

} // namespace
} // namespace korvex
