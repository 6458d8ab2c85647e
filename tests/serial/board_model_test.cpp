/*
 * Steps a BoardModel by hand through the DTR/CTS handshake and its scenario, with no timer or
 * serial line. Raising DTR asks the caller to wait, ctsDelayElapsed() then raises CTS, bytes count
 * only while CTS is high, and dropping DTR ends the frame. A Recorder keeps the CTS changes and
 * the frames the board reports.
 */
#include "serial/sim/board_model.h"

#include <gtest/gtest.h>

#include <set>

namespace korvex {
namespace {

using namespace std::chrono_literals;

struct Recorder {
    std::vector<bool> cts;
    std::vector<std::string> frames;
    // The callbacks hold this, so the Recorder must not move or go while the board may still call
    // them.
    BoardModel::Listener listener() {
        return {[this](bool high) { cts.push_back(high); },
                [this](const std::string& frame) {
                    frames.push_back(frame);
                }};
    }
};

TEST(BoardModelTest, TakesTheBytesWrittenWhileCtsIsHigh) {
    BoardModel board{Scenario{}};
    Recorder seen;
    board.setListener(seen.listener());

    board.write("early"); // CTS low: ignored
    EXPECT_TRUE(board.setDtr(true)) << "the driver is to wait kCtsDelay";
    board.write("still low");
    board.ctsDelayElapsed();
    EXPECT_TRUE(board.cts());
    // The length is given because the frame holds a zero byte, at which a plain C string would
    // end.
    board.write(std::string("\x09ZQR\x00", 5));
    board.write("\xFF");
    EXPECT_EQ(board.frameCount(), 0u) << "the frame completes when DTR goes low";
    EXPECT_FALSE(board.setDtr(false));
    EXPECT_FALSE(board.cts());
    board.write("after"); // ignored again

    EXPECT_EQ(seen.cts, (std::vector<bool>{true, false}));
    ASSERT_EQ(board.frameCount(), 1u);
    EXPECT_EQ(board.lastFrame(), std::string("\x09ZQR\x00\xFF", 6));
    EXPECT_EQ(seen.frames, std::vector<std::string>{board.lastFrame()});
    EXPECT_EQ(hexBytes(board.lastFrame()), "09 5A 51 52 00 FF");
}

TEST(BoardModelTest, DtrDroppedBeforeTheDelayRaisesNoCts) {
    BoardModel board{Scenario{}};
    Recorder seen;
    board.setListener(seen.listener());
    ASSERT_TRUE(board.setDtr(true));
    board.setDtr(false);
    // The delay was already running when DTR fell; its late end must find DTR low and leave CTS
    // alone.
    board.ctsDelayElapsed();
    EXPECT_FALSE(board.cts());
    EXPECT_TRUE(seen.cts.empty());
}

TEST(BoardModelTest, RepeatedLevelsChangeNothing) {
    BoardModel board{Scenario{}};
    Recorder seen;
    board.setListener(seen.listener());
    EXPECT_FALSE(board.setDtr(false));
    ASSERT_TRUE(board.setDtr(true));
    EXPECT_FALSE(board.setDtr(true)) << "already high: no second raise";
    board.ctsDelayElapsed();
    // A second end of the delay with CTS already high tells the listener nothing.
    board.ctsDelayElapsed();
    board.setDtr(false);
    EXPECT_EQ(seen.cts, (std::vector<bool>{true, false}));
    EXPECT_TRUE(seen.frames.empty()) << "nothing written: no frame";
}

TEST(BoardModelTest, ScenarioLoopsAndResetStartsOver) {
    BoardModel board({{10ms, "08 50 00"}, {20ms, "30 03"}});
    EXPECT_EQ(board.nextStep()->report, "08 50 00");
    EXPECT_EQ(board.nextStep()->report, "30 03");
    EXPECT_EQ(board.nextStep()->report, "08 50 00");
    board.reset();
    EXPECT_EQ(board.nextStep()->report, "08 50 00");
    // With no steps there is nothing to loop over, so the result is null.
    EXPECT_EQ(BoardModel(Scenario{}).nextStep(), nullptr);
}

TEST(BoardModelTest, BuiltInScenarioCarriesEveryKindOfReport) {
    std::set<std::string> reports;
    for (const ScenarioStep& step : builtInScenario()) {
        // A set, since a scenario may repeat reports; the list below checks presence, not order.
        reports.insert(step.report);
        EXPECT_GE(step.pause, 200ms) << step.report;
        EXPECT_LE(step.pause, 1000ms) << step.report;
        EXPECT_EQ(step.report.find_first_of("\r\n"), std::string::npos);
    }
    for (const char* report : {"08 50 00", "08 51 08", "30 80 09", "08 0A", "30 03", "08 50 05",
                               "30 0F", "08 90 06", "08 70 00"})
        EXPECT_TRUE(reports.count(report)) << report;
}

} // namespace
} // namespace korvex
