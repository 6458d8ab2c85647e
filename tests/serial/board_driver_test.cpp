#include "serial/sim/board_driver.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvex {
namespace {

// Reports handed to the board wait for the line in a bounded queue: beyond kQueueLimit
// characters a report is refused whole, and what was taken goes out whole and in order.
TEST(BoardDriverTest, ReportsBeyondTheQueueLimitAreRefusedWhole) {
    BoardModel model{Scenario{}};
    std::string sent;
    BoardDriver driver(model, BoardDriver::Pacing::Line,
                       {[&](std::string_view bytes, auto) { sent += bytes; }, {}, {}, {}});
    driver.start();
    const std::string first(BoardDriver::kQueueLimit - 8, 'a');
    EXPECT_TRUE(driver.sendReport(first));
    EXPECT_TRUE(driver.sendReport("bbbbbbbb")) << "exactly at the limit";
    EXPECT_FALSE(driver.sendReport("c"));
    EXPECT_EQ(sent, "a") << "paced: one character at once, the rest at the line's pace";

    driver.stop();
    driver.start();
    EXPECT_TRUE(driver.sendReport("08 50 06")) << "stopping empties the queue";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.ends_with("08 50 06"); }, 2000));
    EXPECT_EQ(sent, "a08 50 06");
}

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct SentChar {
    char c;
    Clock::time_point due;
};

/// A recording played once: each report's characters are due at its time after the start, one
/// character time apart, whenever the timers ran; a report due before the one ahead of it has
/// ended waits for the line; the end is told once, after the last character.
TEST(BoardDriverTest, ARecordingPlayedBackIsDueAtItsRecordedTimes) {
    const Scenario steps{{0ms, "08 50", 0ns}, {0ms, "30", 40ms}, {0ms, "08 0A", 41ms}};
    BoardModel model{steps, BoardModel::Repeat::Once};
    std::vector<SentChar> sent;
    int ended = 0;
    BoardDriver driver(model, BoardDriver::Pacing::Line,
                       {[&](std::string_view bytes, Clock::time_point due) {
                            for (const char c : bytes)
                                sent.push_back({c, due});
                        },
                        {},
                        {},
                        [&] {
                            ++ended;
                        }});
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(ended, 1);

    std::string text;
    for (const SentChar& one : sent)
        text += one.c;
    ASSERT_EQ(text, "08 5030"
                    "08 0A");
    const auto charTime = std::chrono::duration_cast<Clock::duration>(BoardDriver::kCharTime);
    const auto dueOf = [&](std::size_t i) {
        return sent[i].due - sent[0].due;
    };
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(dueOf(i), charTime * static_cast<int>(i)) << "character " << i;
    EXPECT_EQ(dueOf(5), Clock::duration(40ms));
    EXPECT_EQ(dueOf(6), Clock::duration(40ms) + charTime);
    // "30" takes two character times from 40 ms on: the report due at 41 ms waits for it.
    EXPECT_EQ(dueOf(7), Clock::duration(40ms) + 2 * charTime);
    EXPECT_EQ(dueOf(11), Clock::duration(40ms) + 6 * charTime);
}

/// Played in a loop, each pass starts kLoopPause after the last report of the one before.
TEST(BoardDriverTest, ARecordingInALoopStartsEachPassAfterAPause) {
    BoardModel model{Scenario{{0ms, "A", 0ns}, {0ms, "B", 10ms}}};
    std::vector<SentChar> sent;
    BoardDriver driver(model, BoardDriver::Pacing::Line,
                       {[&](std::string_view bytes, Clock::time_point due) {
                            for (const char c : bytes)
                                sent.push_back({c, due});
                        },
                        {},
                        {},
                        {}});
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 4; }, 5000));
    EXPECT_EQ(std::string({sent[0].c, sent[1].c, sent[2].c, sent[3].c}), "ABAB");
    EXPECT_EQ(sent[1].due - sent[0].due, Clock::duration(10ms));
    EXPECT_EQ(sent[2].due - sent[1].due, std::chrono::duration_cast<Clock::duration>(
                                             BoardDriver::kLoopPause + BoardDriver::kCharTime));
    EXPECT_EQ(sent[3].due - sent[2].due, Clock::duration(10ms));
}

} // namespace
} // namespace korvex
