#include "serial/sim/board_driver.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace korvex {
namespace {

// Reports handed to the board wait for the line in a bounded queue: beyond kQueueLimit
// characters a report is refused whole, and what was taken goes out whole and in order.
TEST(BoardDriverTest, ReportsBeyondTheQueueLimitAreRefusedWhole) {
    BoardModel model{Scenario{}};
    std::string sent;
    BoardDriver driver(model, BoardDriver::Pacing::Line,
                       {[&](std::string_view bytes, auto) { sent += bytes; }, {}, {}});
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

} // namespace
} // namespace korvex
