/*
 * Checks, character for character, the forms in which a bus report is written out: capture lines,
 * event lines, human lines and pcap packets. Events come from report(), which stamps them with
 * kTime, so the expected strings can be literals that share one stamp. Capture lines run from a
 * table and are also parsed back to prove that nothing is lost in the escaping. The packet test
 * picks the block's header apart with word().
 */
#include "traffic/capture_lines.h"
#include "traffic/event_lines.h"
#include "traffic/human_line.h"
#include "traffic/local_time_stamp.h"
#include "traffic/pcap_packets.h"

#include "bus/bus_state.h"
#include "bus/capture_format.h"
#include "bus/pcapng_blocks.h"
#include "bus/shown_bytes.h"
#include "tests/record/test_clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvex {
namespace {

using record::test::utc;

// The literals below spell this moment as 2026-12-22T14:05:01.123, so the local zone the stamps
// are made in has to show that same clock time.
const TimePoint kTime = utc(2026, 12, 22, 14, 5, 1, 123);

/// The report event the recorder's port makes: port, arrival and bytes, and the fixed row.
BusEvent report(std::string bytes, int port = 1) {
    BusEvent event;
    event.port = port;
    event.arrival.wall = kTime;
    event.bytes = std::move(bytes);
    // Looked up from event.bytes because the parameter has already been moved from.
    event.fixedRow = fixedRowOf(event.bytes);
    return event;
}

std::string stampOfTime() {
    return LocalTimeStamp().format(kTime);
}

struct CaptureRow {
    const char* name;
    std::string bytes;
    int port;
    /// A line error's text rather than a report.
    bool lineError;
    bool tagPort;
    const char* expected;
};

// GoogleTest finds this by its name and signature and prints the row's name in a failure instead
// of a dump of the struct.
void PrintTo(const CaptureRow& row, std::ostream* out) {
    *out << row.name;
}

class CaptureLinesTest : public testing::TestWithParam<CaptureRow> {};

TEST_P(CaptureLinesTest, WritesTheWindowsLines) {
    const CaptureRow& row = GetParam();
    // No value means a line without the "[port] " tag; the report itself carries its port either
    // way.
    const std::optional<int> tag = row.tagPort ? std::optional<int>(row.port) : std::nullopt;
    const std::string entry =
        row.lineError ? captureLine(stampOfTime(), row.bytes, tag)
                      : captureReportLines(report(row.bytes, row.port), stampOfTime(), tag);
    EXPECT_EQ(entry, row.expected);
    // Every line reads back with the capture format's parser, the report's bytes exactly.
    const std::string firstLine = entry.substr(0, entry.find('\n'));
    // Parsing undoes the escapes, so the two characters \r come back as the one byte 0Dh. The tag
    // is not taken off: for port 2 the bytes read back are "[2] 30 80 09".
    const auto parsed = parseCaptureLine(firstLine);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->timestamp, "2026-12-22T14:05:01.123");
    const std::string portTag = row.tagPort ? "[" + std::to_string(row.port) + "] " : "";
    EXPECT_EQ(parsed->bytes, portTag + row.bytes);
}

// A report with a fixed row gives two lines under one stamp, others give just the raw line. The
// row with control bytes passes its length, 7, since its NUL would otherwise end the string after
// "08\r\n".
const CaptureRow kCaptureRows[] = {
    {"KnownCoin", "08 50 00", 1, false, false,
     "2026-12-22T14:05:01.123 08 50 00\n"
     "2026-12-22T14:05:01.123 Received a Nickel, Warning Nickel Tube Low\n"},
    {"KnownStatus", "30 06", 1, false, false,
     "2026-12-22T14:05:01.123 30 06\n"
     "2026-12-22T14:05:01.123 Validator was reset - Code (30 06)\n"},
    {"FixedRowsMatchTheWholeHeadOnly", "30 06 09", 1, false, false,
     "2026-12-22T14:05:01.123 30 06 09\n"},
    {"UnknownReportHasNoExplanationLine", "08 0B", 1, false, false,
     "2026-12-22T14:05:01.123 08 0B\n"},
    {"ControlBytesEscaped", std::string("08\r\n\x00\xff\\", 7), 1, false, false,
     "2026-12-22T14:05:01.123 08\\r\\n\\x00\\xFF\\\\\n"},
    {"PortTaggedWhenSeveral", "30 80 09", 2, false, true,
     "2026-12-22T14:05:01.123 [2] 30 80 09\n"
     "2026-12-22T14:05:01.123 [2] Received a One Dollar Bill - ($1)\n"},
    {"LineError", "Framing Error", 3, true, true, "2026-12-22T14:05:01.123 [3] Framing Error\n"},
    {"LineErrorIsNotLookedUp", "08 50 00", 1, true, false, "2026-12-22T14:05:01.123 08 50 00\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, CaptureLinesTest, testing::ValuesIn(kCaptureRows),
                         [](const testing::TestParamInfo<CaptureRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(LineFormatsTest, DroppedCountLine) {
    EXPECT_EQ(captureDroppedEntry(2, 37, kTime, false),
              "2026-12-22T14:05:01.123 Recording gap, 37 reports of port 2 dropped while the "
              "file could not be written\n");
    // The stamp takes 23 characters and a space follows, so the tag starts at 24.
    EXPECT_EQ(captureDroppedEntry(2, 1, kTime, true).substr(24, 4), "[2] ");
    EXPECT_EQ(eventDroppedEntry(2, 37, kTime),
              "{\"time\":\"2026-12-22T14:05:01.123\",\"port\":2,\"dropped\":37}\n");
}

TEST(LineFormatsTest, ShownBytesShowControlPicturesAndLatin1) {
    EXPECT_EQ(shownBytes("08 50 00"), "08 50 00");
    // A control byte is shown as U+2400 plus its value, 0Dh as U+240D; 7Fh falls outside that run
    // and has U+2421. The length 4 keeps the leading NUL.
    EXPECT_EQ(shownBytes(std::string("\x00\r\x1f\x7f", 4)), "\u2400\u240D\u241F\u2421");
    EXPECT_EQ(shownBytes("\xa0\xe9\xff"), "\u00A0\u00E9\u00FF");
    EXPECT_EQ(shownBytes("\x80\x85\x9b\x9f"), "\\x80\\x85\\x9B\\x9F");
}

TEST(LineFormatsTest, HumanLine) {
    EXPECT_EQ(humanLine(stampOfTime(), 2, "08 50 00", "Received a Nickel"),
              "2026-12-22T14:05:01.123 port 2  08 50 00  Received a Nickel\n");
    // With an empty explanation the two spaces before it go as well.
    EXPECT_EQ(humanLine(stampOfTime(), 1, "\x1b[2J", ""),
              "2026-12-22T14:05:01.123 port 1  \u241B[2J\n")
        << "no escape sequence reaches the terminal";
}

TEST(LineFormatsTest, EventLineCarriesTheTotalsAndTheDoubt) {
    BusState state;
    BusEvent quarter = report("08 52 06");
    quarter.explanation = state.observe(quarter.bytes, kTime);
    // Copied after observe(), which is what adds this quarter to the totals.
    quarter.totals = state.money().totals;
    const std::string counted = eventLine(quarter, stampOfTime());
    EXPECT_EQ(counted.rfind(R"({"time":"2026-12-22T14:05:01.123","port":1,)", 0), 0u) << counted;
    EXPECT_NE(counted.find(R"(],"totals":[{"currency":null,"source":"assumed values",)"
                           R"("secure":"0.25"}],"message":"Received a Quarter"})"
                           "\n"),
              std::string::npos)
        << counted;
    BusEvent stacker = report("30 81 64");
    stacker.explanation = state.observe(stacker.bytes, kTime);
    // This event is given no totals, so the field is left out and the doubt follows the items
    // directly.
    const std::string doubtful = eventLine(stacker, stampOfTime());
    EXPECT_NE(doubtful.find(R"(],"possibly_another_reply":true,"message":null})"),
              std::string::npos)
        << doubtful;
}

// Reads four bytes at `at` as a little-endian number, starting from the highest: 01 00 00 00 gives
// 1. The cast keeps a byte of 80h or more from being sign-extended.
std::uint32_t word(const std::string& block, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(block.at(at + i));
    return value;
}

// The packet of an event is on its port's interface at its arrival to the microsecond, with
// the explanation and the fixed message as its comments.
TEST(LineFormatsTest, PcapPacketAtTheArrivalOnThePortsInterface) {
    BusEvent event = report("08 52 06", 2);
    event.arrival.wall += std::chrono::microseconds(456);
    event.explanation.summary = "coin changer: a quarter";
    const std::string block = pcapPacket(event);
    // The last word read below starts at 16 and ends at 20.
    ASSERT_GE(block.size(), 20u);
    EXPECT_EQ(word(block, 0), pcapng::kEnhancedPacketType);
    EXPECT_EQ(word(block, 8), 1u) << "port 2 is interface 1";
    // The high half of the time comes first, and it is widened before the shift so that its bits
    // are not lost.
    const std::uint64_t micros = std::uint64_t(word(block, 12)) << 32 | word(block, 16);
    EXPECT_EQ(micros, std::uint64_t(packetMicros(kTime)) + 456u);
    // The 123 ms of kTime; with the 456 added above, the packet's fraction of a second is 123456.
    EXPECT_EQ(packetMicros(kTime) % 1000000, 123000);
    EXPECT_NE(block.find("coin changer: a quarter"), std::string::npos);
    EXPECT_NE(block.find("Received a Quarter"), std::string::npos);
}

} // namespace
} // namespace korvex
