#include "bus/repeat_limiter.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace std::chrono_literals;
using Clock = RepeatLimiter::Clock;

// A line a millisecond for 3.5 s: ten go out as they are, then one count line a second, and
// the last count once the flood has stopped; every line is either written or counted.
TEST(RepeatLimiterTest, AFloodBecomesOneCountLineASecond) {
    RepeatLimiter limiter;
    const Clock::time_point start{};
    int written = 0;
    std::vector<std::string> counts;
    for (int ms = 0; ms < 3500; ++ms) {
        const Clock::time_point now = start + std::chrono::milliseconds(ms);
        for (std::string& line : limiter.due(now))
            counts.push_back(std::move(line));
        written += limiter.take("Framing Error", now) ? 1 : 0;
    }
    for (std::string& line : limiter.due(start + 10s))
        counts.push_back(std::move(line));
    EXPECT_EQ(written, RepeatLimiter::kLinesPerWindow);
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[0], "Framing Error (repeated 990 times)");
    EXPECT_EQ(counts[1], "Framing Error (repeated 1,000 times)");
    EXPECT_EQ(counts[3], "Framing Error (repeated 500 times)");
    EXPECT_TRUE(limiter.due(start + 12s).empty());
    EXPECT_FALSE(limiter.waitForDue(start + 12s));
    // After a quiet window the line is written as it is again.
    EXPECT_TRUE(limiter.take("Framing Error", start + 20s));
}

TEST(RepeatLimiterTest, LinesUnderTheRateAndOtherLinesPass) {
    RepeatLimiter limiter;
    Clock::time_point now{};
    for (int i = 0; i < 50; ++i) {
        now += 150ms;
        EXPECT_TRUE(limiter.due(now).empty());
        EXPECT_TRUE(limiter.take("Parity Error", now));
    }
    for (int i = 0; i < 20; ++i)
        limiter.take("Framing Error", now);
    EXPECT_TRUE(limiter.take("Comm overrun, Data Lost", now));
    const std::vector<std::string> counts = limiter.due(now + 1s);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0], "Framing Error (repeated 10 times)");
}

TEST(RepeatLimiterTest, CountLine) {
    EXPECT_EQ(RepeatLimiter::countLine("x", 1), "x (repeated 1 time)");
    EXPECT_EQ(RepeatLimiter::countLine("x", 999), "x (repeated 999 times)");
    EXPECT_EQ(RepeatLimiter::countLine("x", 1843), "x (repeated 1,843 times)");
    EXPECT_EQ(RepeatLimiter::countLine("x", 12345678), "x (repeated 12,345,678 times)");
}

} // namespace
} // namespace korvex
