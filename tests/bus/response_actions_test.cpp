/*
 * Presses the link's response actions against a scripted port and a recording log, then checks the
 * frame left pending, the port accesses and the log lines. The parameterised tests run the same
 * four checks for each action in the table, while the plain fixture covers an action following
 * another and a port that was never opened. GoogleTest builds a new fixture for each test, so no
 * pending frame or log line carries over.
 */
#include "bus/port_link.h"
#include "bus/receive_path.h"
#include "bus/response_frames.h"

#include "tests/support/manual_timer.h"
#include "tests/support/recording_sinks.h"
#include "tests/support/scripted_port.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvex {
namespace {

using Lines = std::vector<std::string>;
using Press = void (PortLink::*)() noexcept;

class NoReceivePath : public ReceivePath {
public:
    // Does nothing, so the log lines seen here come from the actions alone.
    void ProcessReceived() override {}
};

/// The link as the main window holds it, for pressing its response actions.
struct Link {
    test::ScriptedPort port;
    test::RecordingLog log;
    NoReceivePath receivePath;
    test::ManualTimer ctsWait;
    // Must stay last: members are initialised in declaration order, and the link is built from the
    // four above.
    PortLink link{port, log, receivePath, ctsWait};
    const std::string& pending() const { return link.MDB_output_string(); }
};

struct FrameCase {
    const char* name;
    Press press;
    const char* hexFrame;
    std::size_t zeroBytes;
    const char* logLine;
    const char* errorPrefix;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class ResponseActionTest : public ::testing::TestWithParam<FrameCase>, protected Link {
protected:
    void press() { (link.*GetParam().press)(); }
};

TEST_P(ResponseActionTest, StoresTheExactFrameRaisesDtrAndLogs) {
    const auto& c = GetParam();
    press();
    EXPECT_EQ(test::hex(pending()), c.hexFrame);
    // Counts over the whole string, so a frame cut at its first zero byte would fail: the setup
    // reply has 1, the peripheral ID 11 + 7 = 18.
    EXPECT_EQ(static_cast<std::size_t>(std::count(pending().begin(), pending().end(), '\0')),
              c.zeroBytes);
    EXPECT_EQ(port.accesses(), Lines{"DTREnable=true"});
    EXPECT_EQ(log.lines, Lines{c.logLine});
}

TEST_P(ResponseActionTest, FailedDtrLogsErrorFirstAndKeepsTheFrame) {
    const auto& c = GetParam();
    // The spaces around the message are deliberate: the expected line has it trimmed, then " - "
    // and the code, giving "device - -25".
    port.fail("DTREnable", 1, -25, " Inappropriate ioctl for device ");
    press();
    EXPECT_EQ(log.lines, (Lines{std::string(c.errorPrefix) + "Inappropriate ioctl for device - -25",
                                c.logLine}));
    EXPECT_EQ(test::hex(pending()), c.hexFrame);
}

TEST_P(ResponseActionTest, FailedLogLineLeavesOnlyTheErrorLine) {
    const auto& c = GetParam();
    log.failAppend(1, 7, "list refused");
    press();
    EXPECT_EQ(log.lines, Lines{std::string(c.errorPrefix) + "list refused - 7"});
    // A refused log line does not undo the DTR change.
    EXPECT_TRUE(port.dtr());
}

TEST_P(ResponseActionTest, PressingTwiceLogsTwiceAndKeepsDtrHigh) {
    const auto& c = GetParam();
    press();
    press();
    EXPECT_EQ(port.accesses(), (Lines{"DTREnable=true", "DTREnable=true"}));
    EXPECT_EQ(log.lines, (Lines{c.logLine, c.logLine}));
    // The second press overwrites the frame: Just Reset stays "00", not "00 00".
    EXPECT_EQ(test::hex(pending()), c.hexFrame);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ResponseActionTest,
    ::testing::Values(
        FrameCase{"JustReset", &PortLink::sendJustReset, "00", 1, "Just reset",
                  "Error Sending Just Reset, "},
        FrameCase{"SetupReply", &PortLink::respondToSetup, "01 01 00 01 01 02 30 0D", 1,
                  "Respond to setup", "Error In responding to setup, "},
        FrameCase{"PeripheralId", &PortLink::respondToRequestId,
                  "09 5A 51 52 00 00 00 00 00 00 00 00 00 00 00 01 4B 4F 52 56 45 58 00 00 00 00 "
                  "00 00 00 01",
                  18, "Respond to Request ID", "Error In responding to Request ID, "}),
    [](const auto& info) { return std::string(info.param.name); });

class ResponseActions : public ::testing::Test, protected Link {};

TEST_F(ResponseActions, ALaterActionReplacesAnUnsentFrame) {
    link.respondToSetup();
    link.respondToRequestId();
    EXPECT_EQ(pending(), kPeripheralIdFrame);
    EXPECT_EQ(log.lines, (Lines{"Respond to setup", "Respond to Request ID"}));
}

TEST_F(ResponseActions, RunTheSameStepsWhileThePortIsClosed) {
    ASSERT_FALSE(port.isOpen()); // never opened
    link.sendJustReset();
    EXPECT_EQ(port.accesses(), Lines{"DTREnable=true"});
    EXPECT_EQ(log.lines, Lines{"Just reset"});
}

} // namespace
} // namespace korvex
