// How korvex-board-sim puts reports on the wire: at the line's pace, one character per TCP
// segment, or whole with --burst.

#include "board_sim_client.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Modes, BoardSimPace,
                         ::testing::Values(PaceRow{"PacedByDefault", {}, true},
                                           PaceRow{"WholeWithBurst", {"--burst"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
