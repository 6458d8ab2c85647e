/*
 * Runs the decoder against a scripted serial port and checks, step by step, what one receive
 * notification does. A test puts bytes in the port, calls `ProcessReceived()` and compares the
 * recorded log lines, debugging writes, port accesses and decoded results with exact lists. Hooks
 * on port accesses let characters arrive or a CTS change occur in the middle of a pass, and
 * scripted failures hit one chosen step, so the order of steps within a pass is part of what is
 * asserted. Parameterized suites cover code rows, report heads, handed-on reports, failures and
 * CTS yields; the remaining tests cover tallies, later arrivals and slices.
 */
#include "bus/code_tables.h"
#include "bus/decoder.h"
#include "bus/failure.h"

#include "tests/support/recording_sinks.h"
#include "tests/support/scripted_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace korvex {
namespace {

using Lines = std::vector<std::string>;

// The scripted failure used throughout. The decoder logs a failure as "Communications Error, ",
// the description, " - " and the number, so these two values and `kErrorLine` have to change
// together.
constexpr std::int32_t kNumber = 5;
const char* const kDescription = "Input/output error";
const char* const kErrorLine = "Communications Error, Input/output error - 5";

// Fixture for the whole file. GoogleTest builds a new one for each test, so tallies, status text,
// log and port start fresh and no test depends on another having run.
class DecoderTest : public ::testing::Test {
protected:
    // Counts the calls of the results handler. A test that installs its own handler with
    // `setOnResultsChanged` replaces this one, and `resultsChanged` then stays as it was.
    DecoderTest() {
        decoder.setOnResultsChanged([this] { ++resultsChanged; });
    }

    /// Puts `bytes` in the receive buffer and runs one receive notification.
    void deliver(std::string_view bytes) {
        // The bytes have to be in the buffer before the call: with an empty buffer the decoder
        // reads the count and returns. Characters that an access hook adds during the call belong
        // to the same notification.
        port.receive(bytes);
        decoder.ProcessReceived();
    }

    // Adds up the tallies of the whole denomination range. Comparing the sum with one
    // denomination's tally shows that no other denomination was counted by mistake. The cast needs
    // the enumerators to run from 0 to `kDenominationCount - 1` without gaps.
    int tallySum() const {
        int sum = 0;
        for (std::size_t i = 0; i < kDenominationCount; ++i)
            sum += decoder.denominationRow(static_cast<Denomination>(i)).tally;
        return sum;
    }

    // The port and both sinks are declared before `decoder` because members are built in
    // declaration order and the decoder is constructed from them. Destruction runs the other way,
    // so the decoder goes first.
    test::ScriptedPort port;
    test::RecordingLog log;
    test::RecordingDebuggingValues values;
    Decoder decoder{port, log, values};
    int resultsChanged = 0;
};

// ---- Every code row ----------------------------------------------------------------------

struct RowCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and has to be unique in its suite; hence "Credit_08_50_00" rather than the code
    // with its spaces.
    const char* name;
    std::string chunk;
    // Compared exactly, trailing spaces included: the message for "08 90 00" ends in a space while
    // the one for "08 90 06" does not.
    std::string message;
    // An empty optional equals no denomination, so for dispense and status rows the test expects
    // each tally to be 0 and each row text to be empty.
    std::optional<Denomination> denomination; // credit rows only
    std::string rowText;
    // The value after this one report. It is 0 for dispense and status rows, which leave the
    // decoder's starting value alone.
    float creditValue;
    std::string statusText; // dispense and status rows only
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `RowCase`. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

// `DecoderTest` already derives from `::testing::Test`, so only the parameter interface is added
// to get `GetParam()`.
class CodeRowTest : public DecoderTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(CodeRowTest, LogsRawLineThenMessageAndSetsItsResults) {
    const RowCase& c = GetParam();
    deliver(c.chunk);

    // Comparing the whole vector also proves that no error line was logged and that the raw line
    // comes before its message.
    EXPECT_EQ(log.lines, (Lines{c.chunk, c.message}));
    EXPECT_EQ(decoder.statusText(), c.statusText);
    // Walks through all denominations, not just the expected one, so a table row that points to
    // the wrong denomination fails twice: once for the one it missed and once for the one it hit.
    for (std::size_t i = 0; i < kDenominationCount; ++i) {
        const auto denomination = static_cast<Denomination>(i);
        const DenominationRow& row = decoder.denominationRow(denomination);
        const bool named = c.denomination == denomination;
        EXPECT_EQ(row.rowText, named ? c.rowText : "") << "denomination " << i;
        EXPECT_EQ(row.tally, named ? 1 : 0) << "denomination " << i;
    }
    EXPECT_FLOAT_EQ(decoder.creditValue(), c.creditValue);
    // One report gives one call, even though a credit changes the tally, the row text and the
    // credit value together.
    EXPECT_EQ(resultsChanged, 1);
    // One full pass and the start of the next: count, take the chunk, then the three reads of the
    // debugging update, and last the count that finds nothing and ends the notification. An
    // additional or reordered access fails here.
    EXPECT_EQ(port.accesses(), (Lines{"InBufferCount", "Input", "InBufferCount", "InputLen",
                                      "WaitingInput", "InBufferCount"}));
    // `Input` has emptied the buffer before the update runs, so the count in row 0 is 0 and row 2
    // has no text to show.
    EXPECT_EQ(values.writes, (Lines{"0=0", "1=0", "2="}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tables, CodeRowTest, ::testing::Values(
    RowCase{"Credit_08_50_00", "08 50 00", "Received a Nickel, Warning Nickel Tube Low", Denomination::Nickel, "Nickel (Tube Low)", 0.05f, ""},
    RowCase{"Credit_08_50_06", "08 50 06", "Received a Nickel", Denomination::Nickel, "Nickel received", 0.05f, ""},
    RowCase{"Credit_08_40_4C", "08 40 4C", "Received a Nickel, Nickel Tube Full", Denomination::Nickel, "Nickel received (Tube Full)", 0.05f, ""},
    RowCase{"Credit_08_51_00", "08 51 00", "Received a Dime, Warning Dime Tube Low", Denomination::Dime, "Dime (Tube Low)", 0.10f, ""},
    RowCase{"Credit_08_51_08", "08 51 08", "Received a Dime", Denomination::Dime, "Dime received ", 0.10f, ""},
    RowCase{"Credit_08_41_6B", "08 41 6B", "Received a Dime, Dime Tube Full", Denomination::Dime, "Dime received (Tube Full)", 0.10f, ""},
    RowCase{"Credit_08_52_00", "08 52 00", "Received a Quarter, Warning Quarter Tube Low", Denomination::Quarter, "Quarter (Tube Low)", 0.25f, ""},
    RowCase{"Credit_08_52_06", "08 52 06", "Received a Quarter", Denomination::Quarter, "Quarter ", 0.25f, ""},
    RowCase{"Credit_08_42_4B", "08 42 4B", "Received a Quarter, Quarter Tube Full", Denomination::Quarter, "Quarter (Tube Full)", 0.25f, ""},
    RowCase{"Credit_08_42_15", "08 42 15", "Received a Quarter, Quarter Tube Full", Denomination::Quarter, "Quarter received (Tube Full)", 0.25f, ""},
    RowCase{"Credit_08_44_00", "08 44 00", "Received a Canadian Dollar Coin", Denomination::CanadianDollar, "Canadian Dollar ", 1.0f, ""},
    RowCase{"Credit_08_45_00", "08 45 00", "Received a Canadian Two Dollar Coin", Denomination::CanadianTwoDollar, "Canadian Two Dollar", 2.0f, ""},
    RowCase{"Credit_30_80_09", "30 80 09", "Received a One Dollar Bill - ($1)", Denomination::OneDollar, "$1", 1.0f, ""},
    RowCase{"Credit_30_81_09", "30 81 09", "Received a Two Dollar Bill - ($2)", Denomination::TwoDollar, "$2", 2.0f, ""},
    RowCase{"Credit_30_82_09", "30 82 09", "Received a Five Dollar Bill - ($5)", Denomination::FiveDollar, "$5", 5.0f, ""},
    RowCase{"Credit_30_83_09", "30 83 09", "Received a Ten Dollar Bill - ($10)", Denomination::TenDollar, "$10", 10.0f, ""},
    RowCase{"Credit_30_84_09", "30 84 09", "Received a Twenty Dollar Bill - ($20)", Denomination::TwentyDollar, "$20", 20.0f, ""},
    RowCase{"Dispense_08_90_00", "08 90 00", "Dispensing Nickel - Code (08 90 00) ", std::nullopt, "", 0.0f, "Dispensing Nickel"},
    RowCase{"Dispense_08_90_06", "08 90 06", "Dispensing Nickel - Code (08 90 06)", std::nullopt, "", 0.0f, "Dispensing Nickel"},
    RowCase{"Dispense_08_90_4C", "08 90 4C", "Dispensing Nickel - Code (08 90 4C)", std::nullopt, "", 0.0f, "Dispensing Nickel"},
    RowCase{"Dispense_08_91_00", "08 91 00", "Dispensing Dime - Code (08 91 00)", std::nullopt, "", 0.0f, "Dispensing Dime"},
    RowCase{"Dispense_08_91_08", "08 91 08", "Dispensing Dime - Code (08 91 08)", std::nullopt, "", 0.0f, "Dispensing Dime"},
    RowCase{"Dispense_08_91_6B", "08 91 6B", "Dispensing Dime - Code (08 91 6B)", std::nullopt, "", 0.0f, "Dispensing Dime"},
    RowCase{"Dispense_08_92_00", "08 92 00", "Dispensing Quarter - Code (08 92 00)", std::nullopt, "", 0.0f, "Dispensing Quarter"},
    RowCase{"Dispense_08_92_06", "08 92 06", "Dispensing Quarter - Code (08 92 06)", std::nullopt, "", 0.0f, "Dispensing Quarter"},
    RowCase{"Dispense_08_92_4B", "08 92 4B", "Dispensing Quarter - Code (08 92 4B)", std::nullopt, "", 0.0f, "Dispensing Quarter"},
    RowCase{"Dispense_08_92_15", "08 92 15", "Dispensing Quarter - Code (08 92 15)", std::nullopt, "", 0.0f, "Dispensing Quarter"},
    RowCase{"Dispense_08_70_00", "08 70 00", "Nickel rejected - Code (08 70 00)", std::nullopt, "", 0.0f, "Nickel rejected"},
    RowCase{"Dispense_08_70_06", "08 70 06", "Nickel rejected - Code (08 70 06)", std::nullopt, "", 0.0f, "Nickel rejected"},
    RowCase{"Dispense_08_70_4C", "08 70 4C", "Nickel rejected - Code (08 70 4C)", std::nullopt, "", 0.0f, "Nickel rejected"},
    RowCase{"Dispense_08_71_00", "08 71 00", "Dime rejected - Code (08 71 00)", std::nullopt, "", 0.0f, "Dime rejected"},
    RowCase{"Dispense_08_71_08", "08 71 08", "Dime rejected - Code (08 71 08)", std::nullopt, "", 0.0f, "Dime rejected"},
    RowCase{"Dispense_08_71_6B", "08 71 6B", "Dime rejected - Code (08 71 6B)", std::nullopt, "", 0.0f, "Dime rejected"},
    RowCase{"Dispense_08_72_00", "08 72 00", "Quarter rejected - Code (08 72 00)", std::nullopt, "", 0.0f, "Quarter rejected"},
    RowCase{"Dispense_08_72_06", "08 72 06", "Quarter rejected - Code (08 72 06)", std::nullopt, "", 0.0f, "Quarter rejected"},
    RowCase{"Dispense_08_72_4B", "08 72 4B", "Quarter rejected - Code (08 72 4B)", std::nullopt, "", 0.0f, "Quarter rejected"},
    RowCase{"Dispense_08_74_00", "08 74 00", "Dollar Coin rejected - Code (08 74 00)", std::nullopt, "", 0.0f, "Dollar Coin rejected"},
    RowCase{"Dispense_08_75_00", "08 75 00", "Two Dollar Coin rejected - Code (08 75 00)", std::nullopt, "", 0.0f, "Two Dollar Coin rejected"},
    RowCase{"Dispense_08_01", "08 01", "Coin Returned - Code (08 01)", std::nullopt, "", 0.0f, "Coin Returned"},
    RowCase{"Dispense_08_21", "08 21", "Coin Returned - Code (08 21)", std::nullopt, "", 0.0f, "Bad Coin or Slug"},
    RowCase{"Status_08_03", "08 03", "No credit- Code (08 03)", std::nullopt, "", 0.0f, "No credit"},
    RowCase{"Status_08_04", "08 04", "Defective sensor - Code (08 04)", std::nullopt, "", 0.0f, "Defective sensor"},
    RowCase{"Status_08_05", "08 05", "Double Arrival - Code (08 05)", std::nullopt, "", 0.0f, "Double Arrival"},
    RowCase{"Status_08_06", "08 06", "Acceptor unplugged - Code (08 06)", std::nullopt, "", 0.0f, "Acceptor unplugged"},
    RowCase{"Status_08_07", "08 07", "Tube Jam - Code (08 07)", std::nullopt, "", 0.0f, "Tube Jam"},
    RowCase{"Status_08_08", "08 08", "Checksum error - Code (08 08)", std::nullopt, "", 0.0f, "Checksum error"},
    RowCase{"Status_08_09", "08 09", "Routing error - Code (08 09)", std::nullopt, "", 0.0f, "Routing error"},
    RowCase{"Status_08_0A", "08 0A", "Changer busy - Code (08 0A)", std::nullopt, "", 0.0f, "Changer busy"},
    RowCase{"Status_08_0C", "08 0C", "Coin jam - Code (08 0C)", std::nullopt, "", 0.0f, "Coin jam"},
    RowCase{"Status_30_01", "30 01", "Defective motor - Code (30 01)", std::nullopt, "", 0.0f, "Defective motor"},
    RowCase{"Status_30_02", "30 02", "Sensor problem - Code (30 02)", std::nullopt, "", 0.0f, "Sensor problem"},
    RowCase{"Status_30_03", "30 03", "Validator Busy - Code (30 03)", std::nullopt, "", 0.0f, "Validator Busy"},
    RowCase{"Status_30_04", "30 04", "ROM Checksum Error - Code (30 04)", std::nullopt, "", 0.0f, "ROM Checksum Error"},
    RowCase{"Status_30_05", "30 05", "Validator jammed - Code (30 05)", std::nullopt, "", 0.0f, "Validator jammed"},
    RowCase{"Status_30_06", "30 06", "Validator was reset - Code (30 06)", std::nullopt, "", 0.0f, "Validator was reset"},
    RowCase{"Status_30_07", "30 07", "Bill Removed - Code (30 07)", std::nullopt, "", 0.0f, "Bill Removed"},
    RowCase{"Status_30_08", "30 08", "Cash box out of position - Code (30 08)", std::nullopt, "", 0.0f, "Cash box out of position"},
    RowCase{"Status_30_0A", "30 0A", "Invalid escrow request - Code (30 0A)", std::nullopt, "", 0.0f, "Invalid escrow request"},
    RowCase{"Status_30_0B", "30 0B", "Bill rejected - Code (30 0B)", std::nullopt, "", 0.0f, "Bill rejected"},
    RowCase{"Status_30_14", "30 14", "Bill not accepted - Code (30 14)", std::nullopt, "", 0.0f, "Bill not accepted"}
), [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Code heads --------------------------------------------------------------------------

struct HeadCase {
    const char* name;
    // Delivered as a single chunk, so it reaches the decoder through one `Input`.
    std::string chunk;
    // Two lines when the head matches a code, the raw line and its message; one when it does not.
    // The test derives the expected number of handler calls from this size.
    Lines lines;            // expected event log
    std::string statusText; // expected afterwards
    int nickels;            // expected nickel tally
};

void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << c.name;
}

class CodeHeadTest : public DecoderTest, public ::testing::WithParamInterface<HeadCase> {};

// The cut to eight characters comes before the trim. " 08 50 00" is cut to " 08 50 0" and trimmed
// to "08 50 0", which matches nothing, while "   08 03" is exactly eight long and still gives "08
// 03". In "08 50 0008 51 00" the head is "08 50 00", so the dime report behind it is logged as raw
// text but not counted.
TEST_P(CodeHeadTest, OnlyTheTrimmedFirstEightCharactersCount) {
    const HeadCase& c = GetParam();
    deliver(c.chunk);

    EXPECT_EQ(log.lines, c.lines);
    EXPECT_EQ(decoder.statusText(), c.statusText);
    EXPECT_EQ(decoder.denominationRow(Denomination::Nickel).tally, c.nickels);
    // With the line above, this shows that the nickel is the sole denomination counted, or that
    // none was.
    EXPECT_EQ(tallySum(), c.nickels);
    // The results handler runs when a code was recognized; an unknown report is logged but
    // announces no change.
    EXPECT_EQ(resultsChanged, c.lines.size() == 2 ? 1 : 0);
}

// Table messages that several cases below expect. They have to match the tables character for
// character, such as the "credit-" without a space before the hyphen.
const std::string kNoCredit = "No credit- Code (08 03)";
const std::string kNickelLow = "Received a Nickel, Warning Nickel Tube Low";

INSTANTIATE_TEST_SUITE_P(
    Edges, CodeHeadTest,
    ::testing::Values(
        HeadCase{"ExactlyFiveCharacters", "08 03", {"08 03", kNoCredit}, "No credit", 0},
        HeadCase{"LineEndIsNotTrimmed", "08 03\r\n", {"08 03\r\n"}, "", 0},
        HeadCase{"LeadingSpacesTrimmed", "   08 03", {"   08 03", kNoCredit}, "No credit", 0},
        HeadCase{"TrailingSpacesTrimmed", "08 03   ", {"08 03   ", kNoCredit}, "No credit", 0},
        HeadCase{"TabIsNotTrimmed", "\t08 03", {"\t08 03"}, "", 0},
        HeadCase{"ZeroByteKeptAndNotTrimmed",
                 std::string("08 03\0", 6),
                 {std::string("08 03\0", 6)},
                 "",
                 0},
        HeadCase{"OneSpaceCutsTheLastByte", " 08 50 00", {" 08 50 00"}, "", 0},
        HeadCase{"LowerCaseHexDoesNotMatch", "08 40 4c", {"08 40 4c"}, "", 0},
        HeadCase{"SecondReportInChunkNotDecoded",
                 "08 50 0008 51 00",
                 {"08 50 0008 51 00", kNickelLow},
                 "",
                 1},
        HeadCase{"UnknownTubeCount", "08 50 05", {"08 50 05"}, "", 0},
        HeadCase{"EightSpacesGiveEmptyHead", "        ", {"        "}, "", 0},
        HeadCase{"ReportAfterEightSpacesNotSeen", "        08 03", {"        08 03"}, "", 0},
        HeadCase{"ShorterThanAnyHead", "0", {"0"}, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A count of zero ends the notification before `Input`, and also before the debugging update, so
// the rows keep whatever they showed last.
TEST_F(DecoderTest, NothingWaitingReadsOnlyTheCount) {
    decoder.ProcessReceived();

    EXPECT_EQ(port.accesses(), (Lines{"InBufferCount"}));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(values.writes.empty());
    EXPECT_EQ(resultsChanged, 0);
}

// The two codes share one message but not one row text, so the text has to come from the row that
// matched the code. Finding the row by its message would give both reports the same text.
TEST_F(DecoderTest, BothQuarterTubeFullRowsKeepTheirOwnRowText) {
    deliver("08 42 4B");
    EXPECT_EQ(decoder.denominationRow(Denomination::Quarter).rowText, "Quarter (Tube Full)");
    deliver("08 42 15");
    EXPECT_EQ(decoder.denominationRow(Denomination::Quarter).rowText,
              "Quarter received (Tube Full)");

    // Both codes count toward the same denomination, so the tally reaches 2.
    EXPECT_EQ(decoder.denominationRow(Denomination::Quarter).tally, 2);
    EXPECT_EQ(log.lines, (Lines{"08 42 4B", "Received a Quarter, Quarter Tube Full", "08 42 15",
                                "Received a Quarter, Quarter Tube Full"}));
}

// Tallies add up, while row text, status text and credit value hold the latest report that set
// them. The two nickels and the five dollar bill leave a credit value of 5.00, not the sum 5.10.
// The credits after "08 03" do not clear "No credit", and "08 50 05" matches no row, so five
// reports give four handler calls.
TEST_F(DecoderTest, ResultsCarryAcrossNotifications) {
    deliver("08 50 00");
    deliver("08 03");
    deliver("08 50 06");
    deliver("30 82 09");
    deliver("08 50 05");

    EXPECT_EQ(decoder.denominationRow(Denomination::Nickel).tally, 2);
    EXPECT_EQ(decoder.denominationRow(Denomination::Nickel).rowText, "Nickel received");
    EXPECT_EQ(decoder.denominationRow(Denomination::FiveDollar).tally, 1);
    EXPECT_EQ(decoder.statusText(), "No credit");
    EXPECT_FLOAT_EQ(decoder.creditValue(), 5.0f);
    EXPECT_EQ(resultsChanged, 4);
}

// `InputLen` is read after row 0 was written and before `WaitingInput`, so the first update shows
// a count of 0 next to the text "30 80 09". Both are right for the moment at which they were read.
TEST_F(DecoderTest, CharactersArrivingMidPassAreShownThenLoggedByTheNextPass) {
    int inputLenReads = 0;
    port.onAccess([&](const std::string& name) {
        // The name is tested first, so the counter moves on `InputLen` reads alone, and the bill
        // report arrives once rather than in each pass.
        if (name == "InputLen" && ++inputLenReads == 1)
            port.receive("30 80 09");
    });
    deliver("08 03");

    EXPECT_EQ(values.writes, (Lines{"0=0", "1=0", "2=30 80 09", "0=0", "1=0", "2="}))
        << "row 2 shows what waits without taking it";
    // The bill report is logged once: showing it in row 2 neither consumed it nor led to a second
    // raw line.
    EXPECT_EQ(log.lines,
              (Lines{"08 03", kNoCredit, "30 80 09", "Received a One Dollar Bill - ($1)"}));
    EXPECT_EQ(decoder.denominationRow(Denomination::OneDollar).tally, 1);
    EXPECT_EQ(port.waiting(), "");
}

// Covers characters that arrive after the whole debugging update. The decoder has to read the
// count again before it returns; if it stopped after the update, the bill report would stay in the
// buffer until another notification.
TEST_F(DecoderTest, CharactersArrivingAfterTheDebuggingReadStartAnotherPass) {
    // `shown` marks that `WaitingInput` was the last step seen, which tells the count read that
    // opens a pass from the one inside the update. `sent` keeps the report from arriving again
    // after the second pass.
    bool shown = false;
    bool sent = false;
    port.onAccess([&](const std::string& name) {
        // The count read that opens the next pass, right after the first debugging update.
        if (name == "InBufferCount" && std::exchange(shown, false) && !std::exchange(sent, true))
            port.receive("30 80 09");
        if (name == "WaitingInput")
            shown = true;
    });
    deliver("08 03");

    EXPECT_EQ(log.lines,
              (Lines{"08 03", kNoCredit, "30 80 09", "Received a One Dollar Bill - ($1)"}));
    EXPECT_EQ(decoder.denominationRow(Denomination::OneDollar).tally, 1);
}

TEST_F(DecoderTest, DebuggingValuesShowCountAndReadLength) {
    int counts = 0;
    port.onAccess([&](const std::string& name) {
        // Of the count reads in a call, the first opens the pass and the second belongs to the
        // debugging update. The hook runs before the port answers, so that second read already
        // returns 3.
        if (name == "InBufferCount" && ++counts == 2)
            port.receive("ABC");
    });
    deliver("08 03");

    // The count read in the update sees the three new characters, row 2 shows them, and the
    // next pass logs them.
    EXPECT_EQ(values.writes, (Lines{"0=3", "1=0", "2=ABC", "0=0", "1=0", "2="}));
    // "ABC" matches no code, so it leaves a raw line and no message.
    EXPECT_EQ(log.lines, (Lines{"08 03", kNoCredit, "ABC"}));
}

// 32767 is the largest signed 16-bit value. A credit at the cap keeps the tally there instead of
// wrapping and logs an overflow between the raw line and the message. The rest of the report still
// takes effect: the row text changes and the handler is called.
TEST_F(DecoderTest, TallyStopsAtItsCapAndLogsOverflow) {
    for (int i = 0; i < 32767; ++i)
        deliver("08 52 06");
    ASSERT_EQ(decoder.denominationRow(Denomination::Quarter).tally, 32767);
    // The loop has logged two lines per report, 65534 in all. Clearing them and the call counter
    // leaves just the effect of the report over the cap.
    log.lines.clear();
    resultsChanged = 0;

    deliver("08 42 15");

    EXPECT_EQ(decoder.denominationRow(Denomination::Quarter).tally, 32767);
    EXPECT_EQ(decoder.denominationRow(Denomination::Quarter).rowText,
              "Quarter received (Tube Full)");
    EXPECT_EQ(log.lines, (Lines{"08 42 15", "Communications Error, Overflow - 6",
                                "Received a Quarter, Quarter Tube Full"}));
    EXPECT_EQ(resultsChanged, 1);
}

// The handler runs after the message was logged, so its failure comes third. The decoder turns it
// into a log line and does not let it out of `ProcessReceived()`.
TEST_F(DecoderTest, FailingResultsHandlerIsLogged) {
    decoder.setOnResultsChanged([] { throw Failure(kNumber, kDescription); });
    deliver("08 03");

    EXPECT_EQ(log.lines, (Lines{"08 03", kNoCredit, kErrorLine}));
}

// ---- The report handed on -----------------------------------------------------------------

struct HandedCase {
    const char* name;
    // Compared with `BusEvent::bytes` in full length. The case with a zero byte gives its length
    // explicitly, because a plain literal would end at that zero.
    std::string report;
    std::int16_t commPort;
    // The address of the expected table row, or null when no credit row acted. The cases name rows
    // by index, so inserting or reordering rows in a table means updating these indices too.
    const CreditRow* credit;
    const StatusRow* status;
};

void PrintTo(const HandedCase& c, std::ostream* os) {
    *os << c.name;
}

// Here the tests look at the event given to the `setOnReport` handler, not at the decoder's own
// results.
class HandedReportTest : public DecoderTest, public ::testing::WithParamInterface<HandedCase> {};

TEST_P(HandedReportTest, IsTheReportAsTakenWithItsPortArrivalAndRowAfterItsLines) {
    const HandedCase& c = GetParam();
    port.setCommPort(c.commPort);
    // An arrival three seconds in the past differs from the time at which the report is decoded. A
    // decoder that took the time itself, instead of passing on the port's arrival, would fail the
    // comparison below.
    const Arrival came = arrivalAt(std::chrono::steady_clock::now() - std::chrono::seconds(3));
    port.setArrival(came);
    std::vector<BusEvent> handed;
    Lines linesWhenHanded;
    // The handler gets a reference, so the event is copied for the checks after the call. The log
    // is copied inside the handler as well, which fixes what had been logged at that moment.
    decoder.setOnReport([&](BusEvent& report) {
        handed.push_back(report);
        linesWhenHanded = log.lines;
    });
    // Forgets accesses recorded while the port was being set up, so the list compared at the end
    // starts with the delivery.
    port.clearAccesses();
    deliver(c.report);

    // An assertion rather than an expectation, because `handed[0]` must not be read when nothing
    // was handed on.
    ASSERT_EQ(handed.size(), 1u);
    const BusEvent& report = handed[0];
    EXPECT_EQ(report.port, c.commPort);
    EXPECT_EQ(report.arrival.steady, came.steady);
    EXPECT_EQ(report.arrival.wall, came.wall);
    EXPECT_EQ(report.direction, Direction::Received);
    // The bytes are the chunk as taken, not the trimmed head used for the lookup: zero bytes, line
    // ends and values above 0x7F are kept.
    EXPECT_EQ(report.bytes, c.report);
    // The row that acted itself, not one that only shares its message.
    EXPECT_EQ(report.fixedRow.credit, c.credit);
    EXPECT_EQ(report.fixedRow.status, c.status);
    // The decoder fills in the fixed row but hands on the event with no explanation and no totals.
    EXPECT_EQ(report.explanation.device, Device::Unknown);
    EXPECT_TRUE(report.explanation.items.empty());
    EXPECT_TRUE(report.totals.empty());
    // Equal lists mean that nothing was logged after the handler ran, so the raw line and the
    // message were both there first. For a report without a row that is the raw line alone.
    EXPECT_EQ(linesWhenHanded, log.lines);
    // Telling the port's number is no access: the pass is the same.
    EXPECT_EQ(port.accesses(), (Lines{"InBufferCount", "Input", "InBufferCount", "InputLen",
                                      "WaitingInput", "InBufferCount"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Reports, HandedReportTest, ::testing::Values(
    HandedCase{"FirstOfTwoRowsWithOneMessage", "08 42 4B", 1, &kCreditTable[8], nullptr},
    HandedCase{"SecondOfTwoRowsWithOneMessage", "08 42 15", 2, &kCreditTable[9], nullptr},
    HandedCase{"DispenseRow", "08 21", 2, nullptr, &kDispenseTable[22]},
    HandedCase{"StatusRow", "30 14", 1, nullptr, &kStatusTable[19]},
    HandedCase{"NoRow", "08 42 17", 2, nullptr, nullptr},
    HandedCase{"AnyByteValueKept", std::string("08 03\0\r\n\x80\xff", 10), 1, nullptr, nullptr}
), [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DecoderTest, AFailedTakeHandsNothingOnAndTheRetakeHandsTheReportOnce) {
    // Makes the first `Input` fail. The characters stay in the port, and the next pass of the same
    // call takes them again.
    port.fail("Input", 1, kNumber, kDescription);
    std::vector<std::string> handed;
    decoder.setOnReport([&](BusEvent& report) { handed.push_back(report.bytes); });
    deliver("08 50 00");

    EXPECT_EQ(handed, (Lines{"08 50 00"}));
    // The error line stands before the raw line, since the failed take logs nothing of the report
    // itself.
    EXPECT_EQ(log.lines, (Lines{kErrorLine, "08 50 00", kNickelLow}));
}

// The number is read anew for each report. Had the decoder kept the number it was built with, the
// second report would still carry 1.
TEST_F(DecoderTest, EachReportCarriesThePortSelectedWhenItWasTaken) {
    std::vector<int> ports;
    decoder.setOnReport([&](BusEvent& report) { ports.push_back(report.port); });
    deliver("08 50 00");
    port.setPortOpen(false);
    port.setCommPort(2);
    port.setPortOpen(true);
    deliver("08 03");
    // A failed selection leaves the number as it was.
    port.setPortOpen(false);
    // The 0 makes each `CommPort` selection from here on fail, not just one. The exception reaches
    // the test directly, because no decoder call lies between, and port 2 stays selected for the
    // last report.
    port.fail("CommPort", 0, 16, "Device or resource busy");
    EXPECT_THROW(port.setCommPort(1), Failure);
    deliver("08 03");

    EXPECT_EQ(ports, (std::vector<int>{1, 2, 2}));
}

// ---- Failures at each step ---------------------------------------------------------------

/// A port access of the second notification: the `nth` access of that kind, counted from
/// the notification's start.
struct PortStep {
    const char* access = nullptr; // a ScriptedPort access name; nullptr: no port access fails
    int nth = 0;
};

/// Every append refused.
constexpr int kEveryAppend = -1;

/// Which step of the second notification fails, and what that notification leaves.
struct FailureCase {
    // The cases use designated initializers, which have to follow the order of these members. A
    // new member needs a default, so that the cases that do not name it still describe the same
    // failure.
    const char* name;
    PortStep port = {};
    // "None" is 0 here, but `failAppend()` takes 0 to mean each append. That is why refusing them
    // all has a value of its own, `kEveryAppend`, and is translated in the test.
    int logAppend = 0;  // the nth event-log append; 0 none, kEveryAppend every one
    int valueWrite = 0; // the nth debugging write; 0 none
    Lines lines = {};   // event log of the second notification
    Lines writes = {};  // debugging writes of the second notification
    // Tally after both notifications. The first one delivers a status report and adds nothing, so
    // 1 means that the nickel was counted despite the failure.
    int nickels = 1;
    std::string waiting = ""; // left in the receive buffer
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DecoderFailureTest : public DecoderTest, public ::testing::WithParamInterface<FailureCase> {};

// First notification "08 03"; then the second notification "08 50 00", with "ZZ" arriving as
// its debugging update reads the count: row 2 shows "ZZ" and the pass after it logs it.
TEST_P(DecoderFailureTest, LogsTheFailureAndGoesOnWithTheNextStep) {
    const FailureCase& c = GetParam();
    deliver("08 03");
    // The row texts left by the first notification, copied before the second can overwrite them.
    const Lines rowsBefore = values.rows;
    log.lines.clear();
    values.writes.clear();

    // Counts from the second notification, since the hook is installed after the first one has
    // finished.
    int counts = 0;
    port.onAccess([&](const std::string& name) {
        // The hook runs even when this very count read is the one that fails, so "ZZ" has arrived
        // by then and row 2 still shows it in that case.
        if (name == "InBufferCount" && ++counts == 2)
            port.receive("ZZ");
    });
    // Failures are counted from this call on, so the accesses of the first notification do not use
    // up `nth`. The script has to be in place before the second delivery.
    if (c.port.access)
        port.failFromNow(c.port.access, c.port.nth, kNumber, kDescription);
    if (c.logAppend == kEveryAppend)
        log.failAppend(0, kNumber, kDescription);
    else if (c.logAppend != 0)
        log.failAppendFromNow(c.logAppend, kNumber, kDescription);
    if (c.valueWrite != 0)
        values.failWriteFromNow(c.valueWrite, kNumber, kDescription);

    deliver("08 50 00");

    EXPECT_EQ(log.lines, c.lines);
    EXPECT_EQ(values.writes, c.writes);
    EXPECT_EQ(decoder.denominationRow(Denomination::Nickel).tally, c.nickels);
    // A credit does not touch the status text, so the text of the first notification has to
    // survive whichever step fails.
    EXPECT_EQ(decoder.statusText(), "No credit");
    EXPECT_EQ(port.waiting(), c.waiting);
    // A row that was not written keeps the text of the first notification.
    for (std::size_t row = 0; row < rowsBefore.size(); ++row) {
        // The equals sign belongs to the prefix so that row 1 cannot be mistaken for a row 10.
        // `rfind` with position 0 tests just the start of the string.
        const std::string prefix = std::to_string(row) + "=";
        bool written = false;
        for (const std::string& w : c.writes)
            written = written || w.rfind(prefix, 0) == 0;
        // This matters for the case that ends at its first count read and writes no row at all.
        // The other cases go on to the pass for "ZZ", which rewrites rows 0 to 2.
        if (!written) {
            EXPECT_EQ(values.rows[row], rowsBefore[row]) << "row " << row;
        }
    }
}

const std::string kRaw = "08 50 00";
const std::string kErr = kErrorLine;

// The writes of the pass that logs "ZZ".
const Lines kZzPass = {"0=0", "1=0", "2="};

// Joins the writes of two passes. The left list is taken by value and extended, so the shared
// `kZzPass` on the right stays unchanged. A bare braced list cannot be an operand, hence the
// `Lines{...}` in the cases.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Without a failure, the first pass logs the nickel and shows "ZZ" with a count of 2, and the
// second logs "ZZ". A failing debugging step loses its own write and adds one error line between
// the nickel message and "ZZ". A refused log line has the error line in its place; when each
// append is refused, the error line is lost too, yet the nickel is counted. A failed chunk read
// leaves eight characters, and with "ZZ" the count is 10.
INSTANTIATE_TEST_SUITE_P(
    Steps, DecoderFailureTest,
    ::testing::Values(FailureCase{.name = "NoFailure",
                                  .lines = {kRaw, kNickelLow, "ZZ"},
                                  .writes = Lines{"0=2", "1=0", "2=ZZ"} + kZzPass},
                      FailureCase{.name = "CountReadEndsTheNotification",
                                  .port = {"InBufferCount", 1},
                                  .lines = {kErr},
                                  .writes = {},
                                  .nickels = 0,
                                  .waiting = "08 50 00"},
                      // What the failed read left is the next pass's chunk, "ZZ" included.
                      FailureCase{.name = "ChunkReadSkipsLogAndLookup",
                                  .port = {"Input", 1},
                                  .lines = {kErr, "08 50 00ZZ", kNickelLow},
                                  .writes = Lines{"0=10", "1=0", "2=08 50 00ZZ"} + kZzPass},
                      FailureCase{.name = "RawLineRefused",
                                  .logAppend = 1,
                                  .lines = {kErr, kNickelLow, "ZZ"},
                                  .writes = Lines{"0=2", "1=0", "2=ZZ"} + kZzPass},
                      FailureCase{.name = "MessageRefused",
                                  .logAppend = 2,
                                  .lines = {kRaw, kErr, "ZZ"},
                                  .writes = Lines{"0=2", "1=0", "2=ZZ"} + kZzPass},
                      FailureCase{.name = "EveryLogLineRefused",
                                  .logAppend = kEveryAppend,
                                  .lines = {},
                                  .writes = Lines{"0=2", "1=0", "2=ZZ"} + kZzPass},
                      FailureCase{.name = "DebuggingCountRead",
                                  .port = {"InBufferCount", 2},
                                  .lines = {kRaw, kNickelLow, kErr, "ZZ"},
                                  .writes = Lines{"1=0", "2=ZZ"} + kZzPass},
                      FailureCase{.name = "DebuggingCountWrite",
                                  .valueWrite = 1,
                                  .lines = {kRaw, kNickelLow, kErr, "ZZ"},
                                  .writes = Lines{"1=0", "2=ZZ"} + kZzPass},
                      FailureCase{.name = "ReadLengthRead",
                                  .port = {"InputLen", 1},
                                  .lines = {kRaw, kNickelLow, kErr, "ZZ"},
                                  .writes = Lines{"0=2", "2=ZZ"} + kZzPass},
                      FailureCase{.name = "ReadLengthWrite",
                                  .valueWrite = 2,
                                  .lines = {kRaw, kNickelLow, kErr, "ZZ"},
                                  .writes = Lines{"0=2", "2=ZZ"} + kZzPass},
                      FailureCase{.name = "DebuggingWaitingRead",
                                  .port = {"WaitingInput", 1},
                                  .lines = {kRaw, kNickelLow, kErr, "ZZ"},
                                  .writes = Lines{"0=2", "1=0"} + kZzPass},
                      // Row 2 refused; the characters it would have shown are logged all the same.
                      FailureCase{.name = "DebuggingWaitingWrite",
                                  .valueWrite = 3,
                                  .lines = {kRaw, kNickelLow, kErr, "ZZ"},
                                  .writes = Lines{"0=2", "1=0"} + kZzPass}),
    [](const auto& info) { return std::string(info.param.name); });

// The count keeps reporting characters while `Input` keeps failing, so nothing in the port would
// ever end the loop. The decoder stops after `kMaxPassesWithoutCharacters` passes that brought no
// characters.
TEST_F(DecoderTest, InputThatKeepsFailingEndsTheNotification) {
    port.fail("Input", 0, kNumber, kDescription);
    deliver("08 03");

    int inputReads = 0;
    // The port records a failed access as its name followed by " failed"; adding the comparison
    // counts the matches.
    for (const std::string& access : port.accesses())
        inputReads += access == "Input failed";
    EXPECT_EQ(inputReads, kMaxPassesWithoutCharacters);
    // Parentheses choose the constructor that makes that many copies of the line: one error for
    // each fruitless pass.
    EXPECT_EQ(log.lines, Lines(kMaxPassesWithoutCharacters, kErrorLine));
    // Nothing was taken, so the characters are still there for a later notification.
    EXPECT_EQ(port.waiting(), "08 03");
    EXPECT_EQ(decoder.statusText(), "");
}

// ---- Slices ------------------------------------------------------------------------------

/// Makes `port` always have data, up to `limit` chunks: before a count or a read that would
/// find nothing the next numbered chunk ("#0000000") arrives.
void keepFlowing(test::ScriptedPort& port, int& handedOut, int limit) {
    // The hook keeps references to `port` and `handedOut`, so both have to outlive its use;
    // `limit` is copied.
    port.onAccess([&port, &handedOut, limit](const std::string& access) {
        // A chunk arrives only when the buffer is empty, so at most one waits at a time and each
        // becomes a raw line of its own. The limit gives a draining call an end.
        if ((access != "Input" && access != "InBufferCount") || !port.waiting().empty() ||
            handedOut >= limit)
            return;
        char chunk[16];
        // "#", seven digits and the closing zero take nine of the 16 bytes. The number is the
        // chunk's place in the stream, so a lost, repeated or swapped chunk shows up as a wrong
        // line.
        std::snprintf(chunk, sizeof chunk, "#%07d", handedOut++);
        port.receive(chunk);
    });
}

// With a yield handler, a port that never runs dry is taken in slices: the call returns
// after its slice, once, with the port still full, and the next call goes on where it
// stopped. Without one, a call drains the port.
TEST_F(DecoderTest, YieldsAfterItsSliceAndGoesOnWhereItStopped) {
    // Has to be more than one slice can take. The `ASSERT_LT` below checks that the first call
    // stopped because of its slice and not because the data ran out.
    constexpr int kLimit = 30000;
    int handedOut = 0;
    keepFlowing(port, handedOut, kLimit);
    int yields = 0;
    decoder.setOnYield([&] { ++yields; });
    decoder.ProcessReceived();
    EXPECT_EQ(yields, 1);
    ASSERT_LT(handedOut, kLimit);
    const int firstSlice = handedOut;
    decoder.ProcessReceived();
    EXPECT_EQ(yields, 2);
    EXPECT_GT(handedOut, firstSlice);

    // Every chunk went to a raw line, in order, none lost; row 2 only looked at what waited.
    ASSERT_FALSE(log.lines.empty());
    // No chunk starts with a known code, so the log holds raw lines alone and the index of a line
    // equals the number in its chunk.
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "#%07d", static_cast<int>(i));
        ASSERT_EQ(log.lines[i], expected) << i;
    }
    // The debugging count after the last `Input` of a slice may already have brought in another
    // chunk. That one is handed out but not yet logged, hence the allowance of one.
    EXPECT_GE(log.lines.size() + 1, static_cast<std::size_t>(handedOut));

    // An empty function removes the handler. The next call then has nobody to yield to and takes
    // the rest up to the limit.
    decoder.setOnYield({});
    decoder.ProcessReceived();
    EXPECT_EQ(yields, 2);
    EXPECT_EQ(handedOut, kLimit);
    EXPECT_TRUE(port.waiting().empty());
}

// A CTS change must not wait for the rest of a slice: with a yield handler, the call yields
// after the pass in which the port came to have one waiting (after one pass when it already
// had); without one, the call still drains the port.
struct CtsYieldCase {
    const char* name;
    // Counted from 1 over the `Input` accesses of the call, which equals the pass number because
    // each pass takes one chunk.
    int waitingFromInput; // the Input during which the CTS change comes; 0: before the call
    bool withYieldHandler;
    // Also the number of passes made before the call returned, since each one logs a single raw
    // line.
    std::size_t lines; // raw lines logged by the call
};

void PrintTo(const CtsYieldCase& c, std::ostream* os) {
    *os << c.name;
}

class CtsYieldTest : public DecoderTest, public ::testing::WithParamInterface<CtsYieldCase> {};

// Has to lie above the highest pass chosen in the cases, so that a call which yields still leaves
// data for the next one.
constexpr int kCtsYieldFlowLimit = 200;

TEST_P(CtsYieldTest, YieldsAfterThePassInWhichACtsChangeCame) {
    const CtsYieldCase& c = GetParam();
    // Flows as keepFlowing() does; the CTS change comes during the chosen Input.
    int handedOut = 0;
    int inputs = 0;
    // The case is copied into the hook; the counters are captured by reference and live until the
    // test ends.
    port.onAccess([&, c](const std::string& access) {
        // Stands before the early return so that the change is raised even when characters are
        // already waiting and no new chunk is needed.
        if (access == "Input" && ++inputs == c.waitingFromInput)
            port.setCtsChangeWaiting(true);
        if ((access != "Input" && access != "InBufferCount") || !port.waiting().empty() ||
            handedOut >= kCtsYieldFlowLimit)
            return;
        char chunk[16];
        std::snprintf(chunk, sizeof chunk, "#%07d", handedOut++);
        port.receive(chunk);
    });
    // The hook cannot produce this case, because its counter is already 1 at the first comparison.
    if (c.waitingFromInput == 0)
        port.setCtsChangeWaiting(true);
    int yields = 0;
    if (c.withYieldHandler)
        decoder.setOnYield([&] { ++yields; });

    decoder.ProcessReceived();
    // The pass that is running is finished before the call yields, so its chunk is logged and none
    // is cut short.
    EXPECT_EQ(log.lines.size(), c.lines);
    EXPECT_EQ(yields, c.withYieldHandler ? 1 : 0);

    // Once the CTS change is handled, the next call goes on with the next chunk.
    port.setCtsChangeWaiting(false);
    // Without a handler the second call drains the port. In the case that had drained it already,
    // this call finds nothing and the log stays at 200 lines.
    decoder.setOnYield({});
    decoder.ProcessReceived();
    // Has to hold before the loop compares line by line. With the right total, matching numbers
    // prove that yielding neither dropped nor repeated a chunk.
    ASSERT_EQ(log.lines.size(), static_cast<std::size_t>(kCtsYieldFlowLimit));
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "#%07d", static_cast<int>(i));
        ASSERT_EQ(log.lines[i], expected) << i;
    }
}

// A change already waiting and one that comes during the first `Input` both give one line, so the
// decoder looks for it after a pass, not before. With the change in the fifth `Input`, five chunks
// are logged. The last case raises the same change without a handler and logs all 200.
INSTANTIATE_TEST_SUITE_P(Cases, CtsYieldTest,
                         ::testing::Values(CtsYieldCase{"AlreadyWaitingAtTheCall", 0, true, 1},
                                           CtsYieldCase{"DuringTheFirstPass", 1, true, 1},
                                           CtsYieldCase{"DuringTheFifthPass", 5, true, 5},
                                           CtsYieldCase{
                                               "WithoutAYieldHandlerTheCallDrains", 5, false,
                                               static_cast<std::size_t>(kCtsYieldFlowLimit)}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
