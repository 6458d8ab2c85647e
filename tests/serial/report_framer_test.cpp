/*
 * Hands ReportFramer text at chosen times and checks how it is split into reports; time is only a
 * number passed in, so nothing here waits. arrive() takes characters with their stamp, settle() is
 * a look at the line that may end the report still arriving, and takeReport() gives out finished
 * reports, oldest first. One table looks before each take, the other spells out its looks, since
 * late text goes on with its report until a look finds the line quiet. Single tests cover limits,
 * deadlines and clearing.
 */
#include "serial/report_framer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

/// One character time at 9600 baud 8N1.
constexpr Micros kCharTime{1042};

/// Characters taken together at `at` from the test's start.
struct Take {
    Micros at;
    std::string bytes;
};

// Zero on the clock, so a take's offset, its steady time and its wall time are the same count and
// can be compared directly.
const ReportFramer::TimePoint kStart{};

/// The arrival of a take at `at`, its wall clock the same count from the epoch.
Arrival takenAt(ReportFramer::TimePoint at) {
    return {at, std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        at.time_since_epoch()))};
}

/// `text` one character at a time from `start`, each `step` after the one before.
std::vector<Take> paced(Micros start, const std::string& text, Micros step = kCharTime) {
    std::vector<Take> out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out.push_back({start + step * static_cast<int>(i), text.substr(i, 1)});
    return out;
}

// Appends without sorting, so the second run has to start after the first has ended.
std::vector<Take> operator+(std::vector<Take> a, const std::vector<Take>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FramingCase {
    const char* name;
    std::chrono::milliseconds gap;
    std::vector<Take> arrivals;
    /// The reports complete once the line has been quiet until then, oldest first.
    std::vector<std::string> reports;
};

void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixed seed repeats the same spacing on each run. Characters come 542 to 1542 microseconds
// apart, far below the 10 ms gap, so the jitter must not split the report.
std::vector<Take> jittered(const std::string& text) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitter(-500, 500);
    std::vector<Take> out;
    Micros at{0};
    for (const char c : text) {
        out.push_back({at, std::string(1, c)});
        at += kCharTime + Micros(jitter(random));
    }
    return out;
}

// 26 does not divide 256, so the reports cut from a long stream begin with different letters: the
// second with 'w', as 256 = 9 * 26 + 22.
std::string stream(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

class ReportFramerTableTest : public testing::TestWithParam<FramingCase> {};

TEST_P(ReportFramerTableTest, CompletesReportsByQuietOrLength) {
    const FramingCase& c = GetParam();
    ReportFramer framer(c.gap);
    const ReportFramer::TimePoint start{};
    std::vector<std::string> reports;
    for (const Take& take : c.arrivals) {
        // The source looks before each take, as a reader that wakes for it does.
        framer.settle(start + take.at);
        ASSERT_EQ(framer.arrive(take.bytes, takenAt(start + take.at)), take.bytes.size());
        while (framer.reportsWaiting() > 0)
            reports.push_back(framer.takeReport().text);
    }
    // The check one microsecond early counts with the plain gap, so a row has to end in plain text
    // or a whole byte. One ending in a single digit would wait ten gaps and still be arriving
    // after the last look.
    const Micros last = c.arrivals.empty() ? Micros{0} : c.arrivals.back().at;
    // Just before the gap has passed nothing more completes; at the gap the rest does.
    EXPECT_FALSE(framer.settle(start + last + c.gap - 1us));
    framer.settle(start + last + c.gap);
    while (framer.reportsWaiting() > 0)
        reports.push_back(framer.takeReport().text);
    EXPECT_EQ(framer.arrivingCount(), 0u);
    EXPECT_EQ(reports, c.reports);
}

// "ready" ends at 4168 us and "steady" starts at 9168 us, 5 ms later, so a 10 ms gap joins them.
// With a gap of 1 ms the pace of 1042 us is already quiet enough: "0" waits longer as half a byte,
// "08" is ended by the look before the space, the space by the look before the next digit, and
// "03" by the last look. The 600 characters are cut into 256, 256 and 88.
INSTANTIATE_TEST_SUITE_P(
    TimedArrivals, ReportFramerTableTest,
    testing::Values(
        FramingCase{"OneReportAtTheLinePace", 10ms, paced(0us, "08 50 00"), {"08 50 00"}},
        FramingCase{"OneReportWithHalfAMillisecondOfJitter",
                    10ms,
                    jittered("30 80 09 08 50 00"),
                    {"30 80 09 08 50 00"}},
        FramingCase{"TwoReportsFortyMillisecondsApart",
                    10ms,
                    paced(0us, "08 50 00") + paced(40ms, "08 51 08"),
                    {"08 50 00", "08 51 08"}},
        FramingCase{"TwoTextsCloserThanTheGapAreOne",
                    10ms,
                    paced(0us, "ready") + paced(5ms + kCharTime * 4, "steady"),
                    {"readysteady"}},
        FramingCase{
            "AStreamWithoutQuietIsCutAt256",
            10ms,
            paced(0us, stream(600)),
            {stream(600).substr(0, 256), stream(600).substr(256, 256), stream(600).substr(512)}},
        FramingCase{"AGapOfOneMillisecondSplitsAPacedReportAtItsWholeBytes",
                    1ms,
                    paced(0us, "08 03"),
                    {"08", " ", "03"}},
        FramingCase{"AGapOfOneMillisecondKeepsBatchesApart",
                    1ms,
                    std::vector<Take>{{0us, "08 50 00"}, {2ms, "30 03"}},
                    {"08 50 00", "30 03"}},
        FramingCase{"AGapOfOneSecondMergesHalfASecondApart",
                    1000ms,
                    paced(0us, "ready") + paced(500ms, "steady"),
                    {"readysteady"}},
        FramingCase{"AGapOfOneSecondKeepsApartWhatIsQuietLonger",
                    1000ms,
                    paced(0us, "08 03") + paced(1010ms, "30 03"),
                    {"08 03", "30 03"}}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

/// A step of a source: characters taken at `at`, or (no bytes) a look at `at` that found
/// nothing waiting.
struct Step {
    Micros at;
    std::string bytes;
};

Step look(Micros at) {
    return {at, {}};
}

struct Expected {
    std::string text;
    /// When its first character was taken.
    Micros arrival;
};

struct LookCase {
    const char* name;
    std::vector<Step> steps;
    /// What is complete after the steps, oldest first; the rest still arrives.
    std::vector<Expected> reports;
    // Only its length is compared, with arrivingCount().
    std::string stillArriving;
};

void PrintTo(const LookCase& c, std::ostream* out) {
    *out << c.name;
}

class ReportFramerLookTest : public testing::TestWithParam<LookCase> {};

// Looks happen only where a row has one, so time passing between two takes ends nothing by itself.
// Both clocks are checked against one expected offset, which works because takenAt() gives them
// the same count.
TEST_P(ReportFramerLookTest, CompletesOnlyWhatALookFoundQuietOrItsTextEnds) {
    const LookCase& c = GetParam();
    ReportFramer framer(10ms);
    for (const Step& step : c.steps) {
        if (step.bytes.empty())
            framer.settle(kStart + step.at);
        else
            ASSERT_EQ(framer.arrive(step.bytes, takenAt(kStart + step.at)), step.bytes.size());
    }
    std::vector<std::string> texts;
    std::vector<Micros> arrivals;
    std::vector<std::int64_t> wallArrivals;
    while (framer.reportsWaiting() > 0) {
        const FramedReport report = framer.takeReport();
        texts.push_back(report.text);
        arrivals.push_back(std::chrono::duration_cast<Micros>(report.arrival.steady - kStart));
        wallArrivals.push_back(
            std::chrono::duration_cast<Micros>(report.arrival.wall.time_since_epoch()).count());
    }
    std::vector<std::string> expectedTexts;
    std::vector<Micros> expectedArrivals;
    std::vector<std::int64_t> expectedWall;
    for (const Expected& report : c.reports) {
        expectedTexts.push_back(report.text);
        expectedArrivals.push_back(report.arrival);
        expectedWall.push_back(report.arrival.count());
    }
    EXPECT_EQ(texts, expectedTexts);
    EXPECT_EQ(arrivals, expectedArrivals);
    EXPECT_EQ(wallArrivals, expectedWall);
    EXPECT_EQ(framer.arrivingCount(), c.stillArriving.size());
}

// n bytes make 3n - 1 characters. 86 bytes are 257, so the cut at 256 falls between the two digits
// of the last byte and leaves a single "0"; 100 bytes are 299, leaving 43.
std::string boardStream(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i)
        text += i == 0 ? "00" : " 00";
    return text;
}

// In the board's form, a digit straight after a whole byte starts a new report. In
// ThreeRunTogetherInPiecesAreThree the "3" at 3 ms finishes "08 03" and "08 4" opens a report
// stamped 3 ms; at 6 ms "2 15" finishes that one and "30 8" opens the third, which the look at 19
// ms ends, 10 ms after the last take. Text in this form that ends in a space or half a byte waits
// ten gaps: the look at 99 ms leaves "08 42 " alone, the one at 100 ms ends it.
INSTANTIATE_TEST_SUITE_P(
    Looks, ReportFramerLookTest,
    testing::Values(
        LookCase{"TheRestTakenLateContinuesTheReport",
                 {{0us, "08 4"}, {30ms, "2 15"}, look(41ms)},
                 {{"08 42 15", 0us}},
                 ""},
        LookCase{"ALateTakeOfPlainTextContinuesItToo",
                 {{0us, "hel"}, {30ms, "lo"}, look(41ms)},
                 {{"hello", 0us}},
                 ""},
        LookCase{"ALookAfterTheGapThatFindsNothingEndsTheReport",
                 {{0us, "08 0A"}, look(10ms), {40ms, "30 03"}, look(50ms)},
                 {{"08 0A", 0us}, {"30 03", 40ms}},
                 ""},
        LookCase{"ALookBeforeTheGapEndsNothing", {{0us, "hello"}, look(9ms)}, {}, "hello"},
        LookCase{"ATrailingSpaceWaitsForTheRest",
                 {{0us, "08 42 "}, look(11ms), look(60ms), {70ms, "15"}, look(80ms)},
                 {{"08 42 15", 0us}},
                 ""},
        LookCase{"OneDigitOfAByteWaitsForTheOther",
                 {{0us, "30 8"}, look(50ms), {90ms, "0 09"}, look(100ms)},
                 {{"30 80 09", 0us}},
                 ""},
        LookCase{"AnUnfinishedTextIsCompletedAsItIsAfterTenGaps",
                 {{0us, "08 42 "}, look(99ms), look(100ms), {130ms, "15"}, look(140ms)},
                 {{"08 42 ", 0us}, {"15", 130ms}},
                 ""},
        LookCase{"TwoReportsRunTogetherAreTwo",
                 {{0us, "08 50 0630 80 09"}, look(10ms)},
                 {{"08 50 06", 0us}, {"30 80 09", 0us}},
                 ""},
        LookCase{"TheNextReportTakenLateIsStampedWithItsOwnTake",
                 {{0us, "08 0A"}, {25ms, "30 03"}, look(35ms)},
                 {{"08 0A", 0us}, {"30 03", 25ms}},
                 ""},
        LookCase{"ThreeRunTogetherInPiecesAreThree",
                 {{0us, "08 0"}, {3ms, "308 4"}, {6ms, "2 1530 8"}, {9ms, "0 09"}, look(19ms)},
                 {{"08 03", 0us}, {"08 42 15", 3ms}, {"30 80 09", 6ms}},
                 ""},
        LookCase{"LowerCaseDigitsAreNotTheBoardsForm",
                 {{0us, "08 0a"}, {2ms, "30 03"}, look(12ms)},
                 {{"08 0a30 03", 0us}},
                 ""},
        LookCase{"NoiseEndingInASpaceKeepsThePlainQuiet",
                 {{0us, "?? x "}, look(10ms)},
                 {{"?? x ", 0us}},
                 ""},
        LookCase{
            "TwoSpacesAreNotTheBoardsForm", {{0us, "08  42 "}, look(10ms)}, {{"08  42 ", 0us}}, ""},
        LookCase{"ABoardStreamWithoutQuietIsCutAt256",
                 {{0us, boardStream(100)}, look(10ms)},
                 {{boardStream(100).substr(0, 256), 0us}, {boardStream(100).substr(256), 0us}},
                 ""},
        LookCase{"TheRestOfAByteCutAt256GoesOnInTheBoardsForm",
                 {{0us, boardStream(86)}, look(10ms)},
                 {{boardStream(86).substr(0, 256), 0us}, {"0", 0us}},
                 ""},
        LookCase{"TheRestOfNoiseCutAt256StaysNoise",
                 {{0us, std::string(255, '-') + "0877"}, look(10ms)},
                 {{std::string(255, '-') + "0", 0us}, {"877", 0us}},
                 ""}),
    [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

TEST(ReportFramerTest, TheLongerWaitIsTenGapsAtMostOneSecond) {
    EXPECT_EQ(ReportFramer(10ms).longGap(), 100ms);
    // Ten times 150 ms would be 1500 ms; the limit of one second applies.
    EXPECT_EQ(ReportFramer(150ms).longGap(), 1000ms);
    EXPECT_EQ(ReportFramer(1000ms).longGap(), 1000ms);
}

TEST(ReportFramerTest, AReportStillArrivingIsNeitherCountedNorTaken) {
    ReportFramer framer;
    const ReportFramer::TimePoint start{};
    // The default gap is 10 ms. After " 0" at 2 ms half a byte is open, so the deadline is 2 + 100
    // = 102 ms; the second "0" at 3 ms completes the byte and brings it forward to 3 + 10 = 13 ms.
    framer.arrive("08 50", takenAt(start));
    framer.arrive(" 0", takenAt(start + 2ms));
    EXPECT_EQ(framer.waitingCount(), 0u);
    EXPECT_EQ(framer.takeReport().text, "");
    EXPECT_EQ(framer.waitingText(), "");
    ASSERT_TRUE(framer.deadline());
    // One digit of a byte last: the rest is waited for longer than the gap.
    EXPECT_EQ(*framer.deadline(), start + 2ms + framer.longGap());
    framer.arrive("0", takenAt(start + 3ms));
    EXPECT_EQ(*framer.deadline(), start + 13ms);
    EXPECT_TRUE(framer.settle(start + 13ms));
    EXPECT_FALSE(framer.deadline());
    EXPECT_EQ(framer.waitingCount(), 8u);
}

TEST(ReportFramerTest, SeveralWaitingReportsAreTakenOneByOneAndShownTogether) {
    ReportFramer framer;
    const ReportFramer::TimePoint start{};
    framer.arrive("08 03", takenAt(start));
    // No look comes in between: the first two reports end because the next digits follow a whole
    // byte without a space, and the third needs the look at 60 ms.
    framer.arrive("30 03", takenAt(start + 20ms));
    framer.arrive("08 0A", takenAt(start + 40ms));
    framer.settle(start + 60ms);
    EXPECT_EQ(framer.reportsWaiting(), 3u);
    EXPECT_EQ(framer.waitingText(), "08 0330 0308 0A");
    // Read a second time because showing the text must take nothing out; the count falls only with
    // takeReport(), from 15 to 10.
    EXPECT_EQ(framer.waitingText(), "08 0330 0308 0A");
    EXPECT_EQ(framer.takeReport().text, "08 03");
    EXPECT_EQ(framer.waitingCount(), 10u);
    EXPECT_EQ(framer.takeReport().text, "30 03");
    EXPECT_EQ(framer.takeReport().text, "08 0A");
    EXPECT_EQ(framer.takeReport().text, "");
}

TEST(ReportFramerTest, AReportArrivingWhenThePortClosesIsDropped) {
    ReportFramer framer;
    const ReportFramer::TimePoint start{};
    framer.arrive("08 03", takenAt(start));
    framer.arrive("08 5", takenAt(start + 30ms));
    // One report is complete here and "08 5" is still arriving; clear() drops both, so the look a
    // second later has nothing to end.
    framer.clear();
    EXPECT_FALSE(framer.settle(start + 1s));
    EXPECT_EQ(framer.waitingCount(), 0u);
    EXPECT_EQ(framer.takeReport().text, "");
}

TEST(ReportFramerTest, HoldsAtMostTheBufferAndOneReport) {
    ReportFramer framer;
    const ReportFramer::TimePoint start{};
    const std::string flood(5000, 'x');
    // The returned count is how a caller learns that characters were lost: what does not fit is
    // not kept for later. Room comes back when a report is taken, here kMaxReport characters.
    EXPECT_EQ(framer.arrive(flood, takenAt(start)), ReportFramer::kCapacity);
    EXPECT_EQ(framer.room(), 0u);
    EXPECT_EQ(framer.arrive("y", takenAt(start + 1ms)), 0u);
    framer.settle(start + 1s);
    EXPECT_EQ(framer.waitingCount(), ReportFramer::kCapacity);
    EXPECT_EQ(framer.takeReport().text.size(), ReportFramer::kMaxReport);
    EXPECT_EQ(framer.room(), ReportFramer::kMaxReport);
}

TEST(ReportFramerTest, TheGapStaysWithinOneToAThousandMilliseconds) {
    // Both ways of setting the gap clamp it: the constructor raises 0 to 1 ms, and setGap() lowers
    // 5000 to 1000.
    ReportFramer framer(0ms);
    EXPECT_EQ(framer.gap(), 1ms);
    framer.setGap(5000ms);
    EXPECT_EQ(framer.gap(), 1000ms);
}

} // namespace
} // namespace korvex
