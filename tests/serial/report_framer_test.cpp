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

struct Arrival {
    Micros at;
    std::string bytes;
};

/// `text` one character at a time from `start`, each `step` after the one before.
std::vector<Arrival> paced(Micros start, const std::string& text, Micros step = kCharTime) {
    std::vector<Arrival> out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out.push_back({start + step * static_cast<int>(i), text.substr(i, 1)});
    return out;
}

std::vector<Arrival> operator+(std::vector<Arrival> a, const std::vector<Arrival>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FramingCase {
    const char* name;
    std::chrono::milliseconds gap;
    std::vector<Arrival> arrivals;
    /// The reports complete once the line has been quiet until then, oldest first.
    std::vector<std::string> reports;
};

void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<Arrival> jittered(const std::string& text) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitter(-500, 500);
    std::vector<Arrival> out;
    Micros at{0};
    for (const char c : text) {
        out.push_back({at, std::string(1, c)});
        at += kCharTime + Micros(jitter(random));
    }
    return out;
}

std::string stream(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}

class ReportFramerTableTest : public testing::TestWithParam<FramingCase> {};

TEST_P(ReportFramerTableTest, CompletesReportsByQuietOrLength) {
    const FramingCase& c = GetParam();
    ReportFramer framer(c.gap);
    const ReportFramer::TimePoint start{};
    std::vector<std::string> reports;
    for (const Arrival& arrival : c.arrivals) {
        ASSERT_EQ(framer.arrive(arrival.bytes, start + arrival.at), arrival.bytes.size());
        while (framer.reportsWaiting() > 0)
            reports.push_back(framer.takeReport());
    }
    const Micros last = c.arrivals.empty() ? Micros{0} : c.arrivals.back().at;
    // Just before the gap has passed nothing more completes; at the gap the rest does.
    EXPECT_FALSE(framer.settle(start + last + c.gap - 1us));
    framer.settle(start + last + c.gap);
    while (framer.reportsWaiting() > 0)
        reports.push_back(framer.takeReport());
    EXPECT_EQ(framer.arrivingCount(), 0u);
    EXPECT_EQ(reports, c.reports);
}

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
        FramingCase{"TwoReportsCloserThanTheGapAreOne",
                    10ms,
                    paced(0us, "08 03") + paced(5ms + kCharTime * 4, "08 0A"),
                    {"08 0308 0A"}},
        FramingCase{
            "AStreamWithoutQuietIsCutAt256",
            10ms,
            paced(0us, stream(600)),
            {stream(600).substr(0, 256), stream(600).substr(256, 256), stream(600).substr(512)}},
        FramingCase{"AGapOfOneMillisecondSplitsAPacedReport",
                    1ms,
                    paced(0us, "08 03"),
                    {"0", "8", " ", "0", "3"}},
        FramingCase{"AGapOfOneMillisecondKeepsBatchesApart",
                    1ms,
                    std::vector<Arrival>{{0us, "08 50 00"}, {2ms, "30 03"}},
                    {"08 50 00", "30 03"}},
        FramingCase{"AGapOfOneSecondMergesHalfASecondApart",
                    1000ms,
                    paced(0us, "08 03") + paced(500ms, "30 03"),
                    {"08 0330 03"}},
        FramingCase{"AGapOfOneSecondKeepsApartWhatIsQuietLonger",
                    1000ms,
                    paced(0us, "08 03") + paced(1010ms, "30 03"),
                    {"08 03", "30 03"}}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(ReportFramerTest, AReportStillArrivingIsNeitherCountedNorTaken) {
    ReportFramer framer;
    const ReportFramer::TimePoint start{};
    framer.arrive("08 50", start);
    framer.arrive(" 0", start + 2ms);
    EXPECT_EQ(framer.waitingCount(), 0u);
    EXPECT_EQ(framer.takeReport(), "");
    EXPECT_EQ(framer.waitingText(), "");
    ASSERT_TRUE(framer.deadline());
    EXPECT_EQ(*framer.deadline(), start + 12ms);
    framer.arrive("0", start + 3ms);
    EXPECT_EQ(*framer.deadline(), start + 13ms);
    EXPECT_TRUE(framer.settle(start + 13ms));
    EXPECT_FALSE(framer.deadline());
    EXPECT_EQ(framer.waitingCount(), 8u);
}

TEST(ReportFramerTest, SeveralWaitingReportsAreTakenOneByOneAndShownTogether) {
    ReportFramer framer;
    const ReportFramer::TimePoint start{};
    framer.arrive("08 03", start);
    framer.arrive("30 03", start + 20ms);
    framer.arrive("08 0A", start + 40ms);
    framer.settle(start + 60ms);
    EXPECT_EQ(framer.reportsWaiting(), 3u);
    EXPECT_EQ(framer.waitingText(), "08 0330 0308 0A");
    EXPECT_EQ(framer.waitingText(), "08 0330 0308 0A");
    EXPECT_EQ(framer.takeReport(), "08 03");
    EXPECT_EQ(framer.waitingCount(), 10u);
    EXPECT_EQ(framer.takeReport(), "30 03");
    EXPECT_EQ(framer.takeReport(), "08 0A");
    EXPECT_EQ(framer.takeReport(), "");
}

TEST(ReportFramerTest, AReportArrivingWhenThePortClosesIsDropped) {
    ReportFramer framer;
    const ReportFramer::TimePoint start{};
    framer.arrive("08 03", start);
    framer.arrive("08 5", start + 30ms);
    framer.clear();
    EXPECT_FALSE(framer.settle(start + 1s));
    EXPECT_EQ(framer.waitingCount(), 0u);
    EXPECT_EQ(framer.takeReport(), "");
}

TEST(ReportFramerTest, HoldsAtMostTheBufferAndOneReport) {
    ReportFramer framer;
    const ReportFramer::TimePoint start{};
    const std::string flood(5000, 'x');
    EXPECT_EQ(framer.arrive(flood, start), ReportFramer::kCapacity);
    EXPECT_EQ(framer.room(), 0u);
    EXPECT_EQ(framer.arrive("y", start + 1ms), 0u);
    framer.settle(start + 1s);
    EXPECT_EQ(framer.waitingCount(), ReportFramer::kCapacity);
    EXPECT_EQ(framer.takeReport().size(), ReportFramer::kMaxReport);
    EXPECT_EQ(framer.room(), ReportFramer::kMaxReport);
}

TEST(ReportFramerTest, TheGapStaysWithinOneToAThousandMilliseconds) {
    ReportFramer framer(0ms);
    EXPECT_EQ(framer.gap(), 1ms);
    framer.setGap(5000ms);
    EXPECT_EQ(framer.gap(), 1000ms);
}

} // namespace
} // namespace korvex
