// The device backend on a pseudo-terminal fed at the line's pace: a feeder thread plays a
// board that sends each report one character every 1.04 ms, reports tens of ms apart.
#include "bus/decoder.h"
#include "bus/port_link.h"
#include "serial/port_control.h"
#include "tests/support/manual_timer.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/recording_sinks.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvex {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

/// The link as the program wires it, on the slave of a pty the test made.
class PacedLineTest : public testing::Test {
protected:
    void SetUp() override {
        comInterface.setOnComm([this] { link.OnComm(); });
        link.startupOpen();
    }

    /// The number of receive passes that found a report (each publishes row 0 once).
    int passes() const {
        int count = 0;
        for (const std::string& write : values.writes)
            count += write.starts_with("0=");
        return count;
    }

    test::Pty pty;
    PortControl comInterface{PortMap{DevicePort{pty.path()}, DevicePort{pty.path()}}};
    test::RecordingLog log;
    test::RecordingDebuggingValues values;
    Decoder decoder{comInterface, log, values};
    test::ManualTimer ctsWait;
    PortLink link{comInterface, log, decoder, ctsWait};
};

TEST_F(PacedLineTest, EveryReportArrivesWholeAndIsExplainedInOrder) {
    test::PacedWriter board(pty, {{40ms, "08 50 00"},
                                  {120ms, "30 80 09"},
                                  {60ms, "08 50 05"},
                                  {40ms, "08 0A"},
                                  {90ms, "08 42 15"},
                                  {50ms, "30 03"}});
    const Lines expected{"08 50 00",
                         "Received a Nickel, Warning Nickel Tube Low",
                         "30 80 09",
                         "Received a One Dollar Bill - ($1)",
                         "08 50 05",
                         "08 0A",
                         "Changer busy - Code (08 0A)",
                         "08 42 15",
                         "Received a Quarter, Quarter Tube Full",
                         "30 03",
                         "Validator Busy - Code (30 03)"};
    ASSERT_TRUE(
        test::waitUntil([&] { return board.done() && log.lines.size() >= expected.size(); }, 5000))
        << log.lines.size() << " lines";
    test::spin(50);
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(passes(), 6);
}

// The reader takes the characters with their own times while the GUI thread is held up, so
// the reports that came meanwhile are still told apart, each read by its own pass.
TEST_F(PacedLineTest, ReportsThatArriveWhileTheGuiThreadIsBusyAreEachReadByTheirOwnPass) {
    test::PacedWriter board(pty, {{10ms, "08 03"}, {40ms, "30 84 09"}, {40ms, "08 51 08"}});
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(board.done()) << "the three reports came while the thread was busy";
    ASSERT_TRUE(test::waitUntil([&] { return log.lines.size() >= 6; }, 3000));
    test::spin(50);
    EXPECT_EQ(log.lines,
              (Lines{"08 03", "No credit- Code (08 03)", "30 84 09",
                     "Received a Twenty Dollar Bill - ($20)", "08 51 08", "Received a Dime"}));
    EXPECT_EQ(passes(), 3);
}

} // namespace
} // namespace korvex
