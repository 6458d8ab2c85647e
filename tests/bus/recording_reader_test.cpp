/*
 * Feeds readRecording with recordings built in memory and checks the reports that come back, or
 * the error text when the input is no recording. The good inputs have three forms: pcapng made
 * with mdbSection and mdbPacket, event lines made with encodeEventLine, and capture lines typed
 * out here. Their results go through expectReports, which compares offsets and bytes in order. The
 * bad inputs are rows of one table, judged by a piece of the error message.
 */
#include "bus/recording_reader.h"

#include "bus/json_lines.h"
#include "bus/mdb_pcapng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::chrono_literals;

// The offset counts from the first report kept, so a list starts at 0ns whatever the time of day
// in the recording.
struct Expected {
    std::chrono::nanoseconds offset;
    std::string bytes;
};

void expectReports(const ParseResult<std::vector<ReplayReport>>& reports,
                   const std::vector<Expected>& expected) {
    // The two ASSERT lines leave this helper but not the calling test. They stand before the loop
    // because it dereferences reports and indexes it up to expected.size().
    ASSERT_TRUE(reports) << reports.error();
    ASSERT_EQ(reports->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*reports)[i].offset, expected[i].offset) << "report " << i;
        EXPECT_EQ((*reports)[i].bytes, expected[i].bytes) << "report " << i;
    }
}

// korvex's own pcapng: the board's text comes back as written, a report not in that form as
// its bytes; frames sent and the other port's reports are left out; two sections (a rotated
// or reopened file) read as one.
TEST(RecordingReaderTest, ReadsKorvexsPcapngBackToTheReports) {
    // In microseconds: the packet written at start + 123456 is expected at 123456us.
    const std::int64_t start = 1798195505000000;
    std::string file = mdbSection("korvex", {"sim", "/dev/ttyUSB0"});
    file += pcapng::enhancedPacket(mdbPacket(0, start, Direction::Received, "08 50 00", "e", "m"));
    file += pcapng::enhancedPacket(mdbPacket(0, start + 10, Direction::Sent, "\x01", "", ""));
    file += pcapng::enhancedPacket(mdbPacket(1, start + 20, Direction::Received, "30 03", "", ""));
    // pcapng numbers interfaces anew in each section, so the new section has to name both ports
    // again before 0 can mean "sim".
    file += mdbSection("korvex", {"sim", "/dev/ttyUSB0"});
    file += pcapng::interfaceStatistics(0, start + 30, 5, "dropped");
    file += pcapng::enhancedPacket(
        mdbPacket(0, start + 123456, Direction::Received, std::string("\x01 z\n", 4), "", ""));
    expectReports(readRecording(file), {{0ns, "08 50 00"}, {123456us, std::string("\x01 z\n", 4)}});
}

TEST(RecordingReaderTest, ReadsTheEventsFileReceivedObjectsWithEveryByteValue) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    const auto line = [](const char* time, int port, Direction direction, std::string raw) {
        BusEvent event;
        event.port = port;
        event.direction = direction;
        event.bytes = std::move(raw);
        return encodeEventLine(event, time) + "\n";
    };
    // Port 2 is received first, so port 1's line is left out. The times run over midnight: from
    // 23:59:59.900 to 00:00:00.250 is 350ms. The dropped line, ended by CR LF, gives no report and
    // no error.
    const std::string file = line("2026-12-22T23:59:59.900", 2, Direction::Received, "08 50 00") +
                             line("2026-12-22T23:59:59.950", 2, Direction::Sent, "\x01") +
                             "{\"time\":\"2026-12-23T00:00:00.000\",\"port\":2,\"dropped\":3}\r\n" +
                             line("2026-12-23T00:00:00.000", 1, Direction::Received, "30 03") +
                             line("2026-12-23T00:00:00.250", 2, Direction::Received, everyByte);
    expectReports(readRecording(file), {{0ns, "08 50 00"}, {350ms, everyByte}});
}

TEST(RecordingReaderTest, ReadsTheCaptureFilesReportLinesOfTheFirstPort) {
    // Port 2 comes first here. The last report is at 877ms because 02.000 is counted from 01.123,
    // not from the out-of-order 01.100.
    const std::string file =
        "2026-12-22T14:05:01.123 [2] 08 50 00\n"
        "2026-12-22T14:05:01.123 [2] Received a Nickel, Warning Nickel Tube Low\n"
        "2026-12-22T14:05:01.200 [1] 30 03\n"
        "2026-12-22T14:05:01.300 [2] Framing Error\n"
        "2026-12-22T14:05:01.100 [2] 08 0B\n"
        "2026-12-22T14:05:02.000 [2] 30 80 09\n";
    // A time before the report ahead counts as that one's.
    expectReports(readRecording(file), {{0ns, "08 50 00"}, {0ns, "08 0B"}, {877ms, "30 80 09"}});
    expectReports(readRecording("2026-12-22T14:05:01.123 08 50 00\n"
                                "2026-12-22T14:05:01.223 08 0B\n"),
                  {{0ns, "08 50 00"}, {100ms, "08 0B"}});
}

struct BadRow {
    const char* name;
    std::string file;
    std::string reason;
};

class BadRecordingTest : public testing::TestWithParam<BadRow> {};

TEST_P(BadRecordingTest, SaysWhereTheFileIsNotARecording) {
    const auto reports = readRecording(GetParam().file);
    ASSERT_FALSE(reports);
    EXPECT_NE(reports.error().find(GetParam().reason), std::string::npos) << reports.error();
}

std::string otherLinkType() {
    std::string file = mdbSection("korvex", {});
    file += pcapng::interfaceDescription(1, "eth0", "");
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadRecordingTest,
    testing::Values(
        BadRow{"Empty", "", "holds no report"},
        BadRow{"OnlyExplanations", "2026-12-22T14:05:01.123 Received a Nickel\n",
               "holds no report"},
        BadRow{"CaptureLineWithoutStamp", "08 50 00\n", "line 1"},
        BadRow{"BadDate", "2026-13-22T14:05:01.123 08 50 00\n", "line 1: the time stamp"},
        BadRow{"YearBeyondReach", "2026-12-22T14:05:01.123 08 50 00\n2300-01-01T00:00:00.000 08\n",
               "line 2: the time stamp"},
        BadRow{"EventsLineOfAnotherForm", "{\"time\":\"2026-12-22T14:05:01.123\",\"x\":1}\n",
               "line 1: not an event"},
        BadRow{"SectionCutShort", mdbSection("korvex", {"sim"}).substr(0, 40), "byte 0"},
        BadRow{"OtherLinkType", otherLinkType(), "another link type"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
