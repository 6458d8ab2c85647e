// How korvex-board-sim puts reports on the wire: at the line's pace, one character per TCP
// segment, or whole with --burst.

#include "tests/network/board_sim_client.h"
#include "tests/network/sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::string_literals;
using testing::BoardSimClient;
using testing::SimProcess;

// Three reports, the second holding a byte that Telnet doubles.
const std::string kScenario = "pause 40\n08 50 00\npause 40\n30 \xff 09\npause 40\n30 0F\n"s;
const std::string kCycle = "08 50 00"s + "30 \xff 09"s + "30 0F"s;
constexpr std::size_t kReportsPerCycle = 3;
constexpr std::size_t kCycles = 3;

struct PaceRow {
    const char* name;
    QStringList arguments;
    bool paced;
};

void PrintTo(const PaceRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimPace : public ::testing::TestWithParam<PaceRow> {};

TEST_P(BoardSimPace, ReportsGoOutAtTheLinesPaceOrWhole) {
    const PaceRow& row = GetParam();
    SimProcess sim(kScenario, row.arguments);
    ASSERT_NE(sim.port(), 0);
    BoardSimClient client(sim.port());
    std::string expected;
    for (std::size_t i = 0; i < kCycles; ++i)
        expected += kCycle;
    ASSERT_TRUE(client.readUntil([&] { return client.data().size() >= expected.size(); }, 10000))
        << client.data();
    const std::uint32_t segments = client.dataSegmentsIn();
    // Content and order are the same either way.
    EXPECT_EQ(client.data().substr(0, expected.size()), expected);
    const std::size_t reports = kReportsPerCycle * kCycles;
    if (row.paced) {
        // Every character in a segment of its own (the Telnet opening adds one or two).
        EXPECT_GE(segments, client.data().size());
        // Spread out in time: not a report a read.
        EXPECT_GT(client.dataReads(), reports);
    } else {
        EXPECT_LT(segments, client.data().size() / 2);
    }
}

// 16 characters, then 40 ms of quiet before the next.
const std::string kTimedReportText = "08 50 00 30 0F 0"s;
const std::string kTimedScenario = "pause 40\n" + kTimedReportText + "\n";
const std::size_t kTimedReport = kTimedReportText.size();
constexpr std::size_t kTimedReports = 6;

TEST_P(BoardSimPace, ReportTakesItsTimeOnTheLineAndTheQuietFollows) {
    using Clock = std::chrono::steady_clock;
    const PaceRow& row = GetParam();
    SimProcess sim(kTimedScenario, row.arguments);
    ASSERT_NE(sim.port(), 0);
    BoardSimClient client(sim.port());
    // When each data character arrived.
    std::vector<Clock::time_point> arrived;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (arrived.size() < kTimedReport * kTimedReports && Clock::now() < deadline) {
        ASSERT_TRUE(client.readOnce(20));
        arrived.resize(client.data().size(), Clock::now());
    }
    ASSERT_EQ(arrived.size(), kTimedReport * kTimedReports) << client.data();
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    // 15 character times from the first character to the last: 15.6 ms. The test reads
    // when the characters arrive; a stall of this process can bunch up one report's
    // characters, or the end of one with the start of the next, so the paced bounds must
    // hold for most reports, not all. A whole-report write is one segment: it arrives at once.
    const double lineTime = static_cast<double>(kTimedReport - 1) * 1.0417;
    std::size_t spread = 0;
    std::size_t whole = 0;
    std::size_t quietBefore = 0;
    for (std::size_t report = 0; report < kTimedReports; ++report) {
        const std::size_t first = report * kTimedReport;
        const double span = ms(arrived[first + kTimedReport - 1] - arrived[first]);
        spread += span > 0.75 * lineTime;
        whole += span < 0.5 * lineTime;
        if (report > 0)
            quietBefore += ms(arrived[first] - arrived[first - 1]) > 35.0;
    }
    if (row.paced)
        EXPECT_GT(spread, kTimedReports / 2);
    else
        EXPECT_EQ(whole, kTimedReports);
    EXPECT_GT(quietBefore, (kTimedReports - 1) / 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardSimPace,
                         ::testing::Values(PaceRow{"PacedByDefault", {}, true},
                                           PaceRow{"WholeWithBurst", {"--burst"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
