#include "tests/network/loopback.h"
#include "tests/network/sim_process.h"
#include "tests/support/manual_timer.h"
#include "tests/support/recording_sinks.h"

#include "bus/decoder.h"
#include "bus/error_line.h"
#include "bus/port_link.h"
#include "serial/port_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace korvex {
namespace {

using testing::SimProcess;
using testing::spin;
using testing::waitUntil;

// The whole bus link over RFC 2217: port control, link, decoder and a response action
// against korvex-board-sim in its own process.
class LinkOverNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(sim.port(), 0) << "korvex-board-sim did not start";
        port.setOnComm([this] { link.OnComm(); });
        link.startupOpen();
        link.selectPort(1);
    }

    bool logged(const std::string& line) const {
        return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
    }

    std::size_t errorLines() const {
        return static_cast<std::size_t>(
            std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
                return line.rfind(kCommunicationsErrorPrefix, 0) == 0;
            }));
    }

    // The simulator keeps the line's pace; the receive path frames each report whole.
    SimProcess sim{"pause 40\n08 50 00\npause 40\n30 0F\n"};
    PortControl port{PortMap{NetworkPort{"127.0.0.1", sim.port()}, SimPort{}}};
    test::RecordingLog log;
    test::RecordingDebuggingValues values;
    Decoder decoder{port, log, values};
    test::ManualTimer ctsWait;
    PortLink link{port, log, decoder, ctsWait};
};

TEST_F(LinkOverNetworkTest, ReportsAreLoggedAndExplained) {
    EXPECT_TRUE(waitUntil([&] {
        return logged("08 50 00") && logged("Received a Nickel, Warning Nickel Tube Low") &&
               logged("30 0F");
    })) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(errorLines(), 0u);
}

TEST_F(LinkOverNetworkTest, ResponseActionSendsTheFrameThroughTheHandshakeOnce) {
    link.respondToSetup();
    // DTR up, CTS up, frame written, send, DTR down: the board has taken the frame.
    ASSERT_TRUE(sim.waitForOutput("frame 01 01 00 01 01 02 30 0D\n")) << sim.output();
    spin(200);
    const std::string out = sim.output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out; // listening + one frame
    EXPECT_EQ(errorLines(), 0u) << ::testing::PrintToString(log.lines);
}

TEST_F(LinkOverNetworkTest, BoardGoingAwayLogsOneErrorLine) {
    ASSERT_TRUE(waitUntil([&] { return logged("08 50 00"); }))
        << ::testing::PrintToString(log.lines) << sim.output();
    sim.stop();
    ASSERT_TRUE(waitUntil([&] { return errorLines() > 0; }));
    spin(300);
    EXPECT_EQ(errorLines(), 1u) << ::testing::PrintToString(log.lines);
}

} // namespace
} // namespace korvex
