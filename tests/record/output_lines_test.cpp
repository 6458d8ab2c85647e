/*
 * Pins the exact text written for capture files, the terminal and events by calling the formatting
 * functions directly with one fixed instant. The capture rows share a parameterised test that
 * compares the whole entry and then parses its first line back, so writer and parser must agree on
 * the escapes. The event test passes reports through one BusState, whose explanations and totals
 * go into the JSON line.
 */
#include "tools/korvex-record/output_lines.h"

#include "bus/bus_state.h"
#include "bus/capture_format.h"
#include "tests/record/test_clock.h"

#include <gtest/gtest.h>

namespace korvex::record {
namespace {

using test::utc;

const TimePoint kTime = utc(2026, 12, 22, 14, 5, 1, 123);

Recorded report(std::string bytes, int port = 1) {
    return Recorded{Recorded::Kind::Report, port, kTime, std::move(bytes)};
}

struct CaptureRow {
    const char* name;
    Recorded recorded;
    bool tagPort;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failures; without
// it the struct would be dumped as raw bytes.
void PrintTo(const CaptureRow& row, std::ostream* out) {
    *out << row.name;
}

class CaptureEntryTest : public testing::TestWithParam<CaptureRow> {};

TEST_P(CaptureEntryTest, WritesTheWindowsLines) {
    const CaptureRow& row = GetParam();
    const std::string entry = captureEntry(row.recorded, row.tagPort);
    EXPECT_EQ(entry, row.expected);
    // Every line reads back with the capture format's parser, the report's bytes exactly.
    const std::string firstLine = entry.substr(0, entry.find('\n'));
    const auto parsed = parseCaptureLine(firstLine);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->timestamp, "2026-12-22T14:05:01.123");
    // The parser leaves the port tag in place: for port 2 the parsed bytes are "[2] 30 80 09", so
    // the expected bytes need the tag in front.
    const std::string tag = row.tagPort ? "[" + std::to_string(row.recorded.port) + "] " : "";
    EXPECT_EQ(parsed->bytes, tag + row.recorded.bytes);
}

// An explanation line follows only a Report that is recognised as a whole: 30 06 gets one, 30 06
// 09 does not. The control-byte row passes its length, 7, because the NUL would otherwise end the
// string early.
const CaptureRow kCaptureRows[] = {
    {"KnownCoin", report("08 50 00"), false,
     "2026-12-22T14:05:01.123 08 50 00\n"
     "2026-12-22T14:05:01.123 Received a Nickel, Warning Nickel Tube Low\n"},
    {"KnownStatus", report("30 06"), false,
     "2026-12-22T14:05:01.123 30 06\n"
     "2026-12-22T14:05:01.123 Validator was reset - Code (30 06)\n"},
    {"FixedRowsMatchTheWholeHeadOnly", report("30 06 09"), false,
     "2026-12-22T14:05:01.123 30 06 09\n"},
    {"UnknownReportHasNoExplanationLine", report("08 0B"), false,
     "2026-12-22T14:05:01.123 08 0B\n"},
    {"ControlBytesEscaped", report(std::string("08\r\n\x00\xff\\", 7)), false,
     "2026-12-22T14:05:01.123 08\\r\\n\\x00\\xFF\\\\\n"},
    {"PortTaggedWhenSeveral", report("30 80 09", 2), true,
     "2026-12-22T14:05:01.123 [2] 30 80 09\n"
     "2026-12-22T14:05:01.123 [2] Received a One Dollar Bill - ($1)\n"},
    {"LineError", Recorded{Recorded::Kind::LineError, 3, kTime, "Framing Error"}, true,
     "2026-12-22T14:05:01.123 [3] Framing Error\n"},
    {"LineErrorIsNotLookedUp", Recorded{Recorded::Kind::LineError, 1, kTime, "08 50 00"}, false,
     "2026-12-22T14:05:01.123 08 50 00\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, CaptureEntryTest, testing::ValuesIn(kCaptureRows),
                         [](const testing::TestParamInfo<CaptureRow>& info) {
                             // GoogleTest requires these names to be unique and built from
                             // letters, digits or underscores, so each row's name must be too.
                             return std::string(info.param.name);
                         });

TEST(OutputLinesTest, DroppedCountLine) {
    EXPECT_EQ(captureDroppedEntry(2, 37, kTime, false),
              "2026-12-22T14:05:01.123 Recording gap, 37 reports of port 2 dropped while the "
              "file could not be written\n");
    // The timestamp takes 23 characters and a space follows, so the tag starts at offset 24.
    EXPECT_EQ(captureDroppedEntry(2, 1, kTime, true).substr(24, 4), "[2] ");
}

TEST(OutputLinesTest, DisplayTextShowsControlPicturesAndLatin1) {
    EXPECT_EQ(displayText("08 50 00"), "08 50 00");
    // The bytes below 20h map to U+2400 plus their value, 0Dh to U+240D, while 7Fh has its own
    // picture, U+2421. The length of 4 keeps the leading NUL.
    EXPECT_EQ(displayText(std::string("\x00\r\x1f\x7f", 4)), "\u2400\u240D\u241F\u2421");
    EXPECT_EQ(displayText("\xa0\xe9\xff"), "\u00A0\u00E9\u00FF");
    EXPECT_EQ(displayText("\x80\x85\x9b\x9f"), "\\x80\\x85\\x9B\\x9F");
}

TEST(OutputLinesTest, HumanLine) {
    EXPECT_EQ(humanLine(report("08 50 00", 2), "Received a Nickel"),
              "2026-12-22T14:05:01.123 port 2  08 50 00  Received a Nickel\n");
    // An empty explanation drops its two-space separator as well.
    EXPECT_EQ(humanLine(report("\x1b[2J"), ""), "2026-12-22T14:05:01.123 port 1  \u241B[2J\n")
        << "no escape sequence reaches the terminal";
}

TEST(OutputLinesTest, EventEntryCarriesTheTotalsAndTheDoubt) {
    BusState state;
    const ReportExplanation quarter = state.observe("08 52 06", kTime);
    // The totals are read after observe has counted the quarter, hence 0.25 in the line.
    const std::string counted = eventEntry(report("08 52 06"), quarter, state.money().totals);
    EXPECT_NE(counted.find(R"(],"totals":[{"currency":null,"source":"assumed values",)"
                           R"("secure":"0.25"}],"message":"Received a Quarter"})"
                           "\n"),
              std::string::npos)
        << counted;
    const ReportExplanation stacker = state.observe("30 81 64", kTime);
    // Empty totals leave the key out altogether, whereas a missing message is written as null.
    const std::string doubtful = eventEntry(report("30 81 64"), stacker, {});
    EXPECT_NE(doubtful.find(R"(],"possibly_another_reply":true,"message":null})"),
              std::string::npos)
        << doubtful;
}

} // namespace
} // namespace korvex::record
