/*
 * Feeds a ReportFramer characters with made-up arrival times and checks how it cuts them into
 * reports, so nothing here waits on a real clock. The table pairs a gap and a list of arrivals
 * with the reports expected, and frame() plays the recorder's part between add(), quietUntil() and
 * takeIfQuiet(). The timing tests call the framer directly for cases frame() does not produce: a
 * timer that fires late, and a report taken before its quiet.
 */
#include "report_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::record {
namespace {

using namespace std::chrono_literals;
using Instant = ReportFramer::Instant;

/// Characters arriving at a time after the start (microseconds).
struct Arrival {
    std::chrono::microseconds at;
    std::string characters;
};

/// The characters of `report` one at a time from `start`, `spacing` apart.
std::vector<Arrival> paced(const std::string& report, std::chrono::microseconds start,
                           std::chrono::microseconds spacing = 1042us) {
    std::vector<Arrival> arrivals;
    for (std::size_t i = 0; i < report.size(); ++i)
        arrivals.push_back({start + spacing * static_cast<int>(i), report.substr(i, 1)});
    return arrivals;
}

std::vector<Arrival> joined(std::vector<Arrival> first, const std::vector<Arrival>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// Feeds the arrivals as the recorder does: before each, the quiet timer fires if it is due
/// by then; at the end the line stays quiet for good.
std::vector<std::string> frame(std::chrono::milliseconds gap,
                               const std::vector<Arrival>& arrivals) {
    ReportFramer framer(gap);
    const Instant start{};
    std::vector<std::string> reports;
    for (const Arrival& arrival : arrivals) {
        const Instant now = start + arrival.at;
        // The timer is served at its own deadline, not at the arrival's time, and before add(), so
        // that a report ended by quiet is out before new characters come in.
        if (const auto until = framer.quietUntil(); until && *until <= now)
            if (auto report = framer.takeIfQuiet(*until))
                reports.push_back(*report);
        for (std::string& report : framer.add(arrival.characters, now))
            reports.push_back(report);
    }
    if (const auto until = framer.quietUntil()) {
        // One microsecond before the deadline the report must still be held, which pins the gap to
        // its exact length.
        EXPECT_FALSE(framer.takeIfQuiet(*until - 1us)) << "complete before the gap passed";
        if (auto report = framer.takeIfQuiet(*until))
            reports.push_back(*report);
    }
    EXPECT_FALSE(framer.quietUntil()) << "nothing left after the line went quiet";
    return reports;
}

struct FramingRow {
    const char* name;
    std::chrono::milliseconds gap;
    std::vector<Arrival> arrivals;
    std::vector<std::string> reports;
};

void PrintTo(const FramingRow& row, std::ostream* out) {
    *out << row.name;
}

class ReportFramerTest : public testing::TestWithParam<FramingRow> {};

TEST_P(ReportFramerTest, FramesTheArrivals) {
    EXPECT_EQ(frame(GetParam().gap, GetParam().arrivals), GetParam().reports);
}

// Moves every third character by half a millisecond: index 0 by +500 us, 3 by -500 us, 6 by +500
// us. Neighbours are never both moved, so at 1042 us apart the order holds and the steps run from
// 542 to 1542 us.
std::vector<Arrival> withJitter(std::vector<Arrival> arrivals) {
    for (std::size_t i = 0; i < arrivals.size(); ++i)
        arrivals[i].at += (i % 2 == 0 ? 500us : -500us) * (i % 3 == 0 ? 1 : 0);
    return arrivals;
}

std::vector<Arrival> endless(std::size_t count) {
    std::vector<Arrival> arrivals;
    for (std::size_t i = 0; i < count; ++i)
        arrivals.push_back({1042us * static_cast<int>(i), std::string(1, 'A' + i % 26)});
    return arrivals;
}

// Letters follow the index in the whole stream, so a piece from the middle starts at the right
// one: index 27 gives 'B'.
std::string endlessText(std::size_t from, std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < from + count; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}

// In the row closer than the gap, the last character of "08 50" comes at 4168 us and "30 03"
// starts at 9168 us: 5 ms of quiet against a gap of 10 ms, so they run together without a
// separator. At 1100 us a character, a gap of 1 ms passes after each one.
const FramingRow kRows[] = {
    {"OneReportAtTheLinesPace", 10ms, paced("08 50 00", 0us), {"08 50 00"}},
    {"JitterOfHalfACharacter", 10ms, withJitter(paced("30 80 09", 0us)), {"30 80 09"}},
    {"TwoReports40msApart",
     10ms,
     joined(paced("08 50 00", 0us), paced("30 06 09", 40ms)),
     {"08 50 00", "30 06 09"}},
    {"TwoReportsCloserThanTheGapAreOne",
     10ms,
     joined(paced("08 50", 0us), paced("30 03", 5ms + 4 * 1042us)),
     {"08 5030 03"}},
    {"StreamWithoutQuietCutAtTheLongest",
     10ms,
     endless(kLongestReport * 2 + 10),
     {endlessText(0, kLongestReport), endlessText(kLongestReport, kLongestReport),
      endlessText(2 * kLongestReport, 10)}},
    {"ManyCharactersAtOnceCutToo",
     10ms,
     {{0us, std::string(kLongestReport + 3, 'x')}},
     {std::string(kLongestReport, 'x'), "xxx"}},
    {"GapOf1msBetweenCharactersSplits",
     1ms,
     paced("08 0B", 0us, 1100us),
     {"0", "8", " ", "0", "B"}},
    {"GapOf1000msJoinsReportsHalfASecondApart",
     1000ms,
     joined(paced("08 21", 0us), paced("30 03", 500ms)),
     {"08 2130 03"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ReportFramerTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FramingRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReportFramerTimingTest, CharactersAfterALateTimerStartAReportOfTheirOwn) {
    ReportFramer framer(10ms);
    EXPECT_TRUE(framer.add("08 52 06", Instant{}).empty());
    // No takeIfQuiet() ran at 10 ms, so add() itself has to hand over the old report before it
    // starts the new one, whose deadline is 30 + 10 = 40 ms.
    EXPECT_EQ(framer.add("08 0B", Instant{} + 30ms), std::vector<std::string>{"08 52 06"});
    EXPECT_EQ(framer.quietUntil(), Instant{} + 40ms);
    EXPECT_EQ(framer.takeIfQuiet(Instant{} + 40ms), "08 0B");
}

TEST(ReportFramerTimingTest, TakeAllGivesTheReportStillArrivingOnce) {
    ReportFramer framer(10ms);
    EXPECT_TRUE(framer.add("30 8", Instant{}).empty());
    EXPECT_FALSE(framer.takeIfQuiet(Instant{} + 9ms));
    EXPECT_EQ(framer.takeAll(), "30 8");
    EXPECT_FALSE(framer.takeAll());
    EXPECT_FALSE(framer.quietUntil());
}

} // namespace
} // namespace korvex::record
