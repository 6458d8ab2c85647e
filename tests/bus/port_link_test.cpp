/*
 * Drives a PortLink over a scripted port, a recording log and a timer expired by hand, so no
 * hardware or real waiting is involved. A response action stores a frame, raises DTR and starts a
 * 3 s wait; a CTS notification ends the wait and writes the frame, and a send notification lowers
 * DTR. The frame stays pending after a write, so later CTS changes repeat it. Port selection
 * reopens the port without dropping the frame, and the failure tests check which errors are
 * logged, swallowed or thrown.
 */
#include "bus/comm_event.h"
#include "bus/failure.h"
#include "bus/port_link.h"
#include "bus/receive_path.h"
#include "bus/response_actions.h"
#include "bus/response_frames.h"

#include "tests/support/manual_timer.h"
#include "tests/support/recording_sinks.h"
#include "tests/support/scripted_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

namespace korvex {
namespace {

using ::testing::ElementsAre;
using Accesses = std::vector<std::string>;

// Counts its runs, so a test can tell whether a notification reached the receive path without
// having to supply received data.
class CountingReceivePath : public ReceivePath {
public:
    void ProcessReceived() override { ++runs; }
    int runs = 0;
};

// The link is declared last because it is built from the members above it. They are therefore
// constructed before it and destroyed after it, which matters as the link still ends its wait on
// the timer when it goes away.
class PortLinkTest : public ::testing::Test {
protected:
    PortLinkTest() {
        // The port calls back into the link just as a notification would, so tests start from
        // port.notify() and not from OnComm() directly.
        port.setOnComm([this] { link.OnComm(); });
    }

    const std::string& pending() const { return link.MDB_output_string(); }

    test::ScriptedPort port;
    test::RecordingLog log;
    CountingReceivePath receivePath;
    test::ManualTimer ctsWait;
    PortLink link{port, log, receivePath, ctsWait};
};

// ---- Notification dispatch -------------------------------------------------------------

struct DispatchCase {
    const char* name;
    std::int16_t code;
    std::vector<std::string> lines;    // expected event-log lines
    std::vector<std::string> accesses; // expected port accesses after CommEvent
    int receiveRuns;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << c.name;
}

class DispatchTest : public PortLinkTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, RunsExactlyTheActionOfItsCode) {
    const auto& c = GetParam();
    // A frame has to be pending, or the CTS case would write nothing. The action also logs and
    // raises DTR, so both records are cleared before the notification under test.
    link.respondToSetup();
    port.clearAccesses();
    log.lines.clear();
    port.notify(c.code);

    // The link reads the code from the port before acting, so this access comes first even for
    // codes that lead to no action.
    Accesses expected{"CommEvent"};
    expected.insert(expected.end(), c.accesses.begin(), c.accesses.end());
    EXPECT_EQ(port.accesses(), expected);
    EXPECT_EQ(log.lines, c.lines);
    EXPECT_EQ(receivePath.runs, c.receiveRuns);
}

// Codes with no action, such as 1001 and 1010, and unknown ones, such as 7, 1005 and -1, must pass
// silently. The CTS row spells out the setup reply frame in hex.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatchTest,
    ::testing::Values(
        DispatchCase{"Break", 1001, {}, {}, 0},
        DispatchCase{"CtsTimeout", 1002, {"CTS Timeout"}, {}, 0},
        DispatchCase{"DsrTimeout", 1003, {"DSR Timeout"}, {}, 0},
        DispatchCase{"FramingError", 1004, {"Framing Error"}, {}, 0},
        DispatchCase{"Overrun", 1006, {"Comm overrun, Data Lost"}, {}, 0},
        DispatchCase{"ReceiveOverflow", 1008, {"Receive Buffer overflow"}, {}, 0},
        DispatchCase{"ParityError", 1009, {"Parity Error"}, {}, 0},
        DispatchCase{"TransmitFull", 1010, {}, {}, 0}, DispatchCase{"CdChange", 5, {}, {}, 0},
        DispatchCase{"CtsChange", 3, {}, {"Output=01 01 00 01 01 02 30 0D"}, 0},
        DispatchCase{"DsrChange", 4, {}, {}, 0}, DispatchCase{"Ring", 6, {}, {}, 0},
        DispatchCase{"Receive", 2, {}, {}, 1}, DispatchCase{"Send", 1, {}, {"DTREnable=false"}, 0},
        DispatchCase{"Zero", 0, {}, {}, 0}, DispatchCase{"UnknownLow", 7, {}, {}, 0},
        DispatchCase{"UnknownBetweenErrors", 1005, {}, {}, 0},
        DispatchCase{"Negative", -1, {}, {}, 0}, DispatchCase{"Largest", 32767, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// When the code cannot be read there is nothing to dispatch, so the error line is the only result.
// The description is trimmed before it is joined with the number; -5 therefore shows as "- -5".
TEST_F(PortLinkTest, FailedCommEventReadLogsOnlyItsErrorLine) {
    port.fail("CommEvent", 1, -5, " Device gone ");
    port.notify(CommEvent::kCtsChange);
    EXPECT_EQ(port.accesses(), Accesses{"CommEvent failed"});
    EXPECT_EQ(log.lines, std::vector<std::string>{"Communications Error, Device gone - -5"});
}

TEST_F(PortLinkTest, FailedDtrLowerOnSendLogsErrorLine) {
    port.fail("DTREnable", 0, 25, "Inappropriate ioctl for device");
    port.notify(CommEvent::kSend);
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "Communications Error, Inappropriate ioctl for device - 25"});
}

TEST_F(PortLinkTest, FailedLogAppendOfErrorReportBecomesErrorLine) {
    // Only the first append fails. The "Framing Error" line is lost, and the failure is itself
    // reported through a second append, which succeeds.
    log.failAppend(1, 9, "list full");
    port.notify(CommEvent::kFramingError);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Communications Error, list full - 9"});
}

// ---- Send handshake ---------------------------------------------------------------------

TEST_F(PortLinkTest, CtsChangeBeforeAnyResponseWritesNothing) {
    std::vector<std::string> told;
    link.setOnOutputWritten([&told](BusEvent& frame) { told.push_back(frame.bytes); });
    for (int i = 0; i < 100; ++i)
        port.notify(CommEvent::kCtsChange);
    EXPECT_TRUE(port.written().empty());
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(log.lines.empty());
    link.sendJustReset();
    port.notify(CommEvent::kCtsChange);
    EXPECT_THAT(port.written(), ElementsAre(std::string(1, '\0')));
    EXPECT_THAT(told, ElementsAre(std::string(1, '\0')));
}

// Writing does not use up the frame, so each CTS change sends it once more. DTR stays high because
// no send notification has arrived.
TEST_F(PortLinkTest, OneResponseThenTwoCtsChangesSendsTheFrameTwice) {
    link.sendJustReset();
    port.notify(CommEvent::kCtsChange);
    port.notify(CommEvent::kCtsChange);
    EXPECT_THAT(port.written(), ElementsAre(std::string(1, '\0'), std::string(1, '\0')));
    EXPECT_TRUE(port.dtr());
}

// The send notification lowers DTR but keeps the frame. The repeated write does not raise DTR
// again; that is left to the next response action.
TEST_F(PortLinkTest, SendLowersDtrAndALaterCtsChangeSendsTheLastFrameAgain) {
    link.respondToRequestId();
    port.notify(CommEvent::kCtsChange);
    port.notify(CommEvent::kSend);
    EXPECT_FALSE(port.dtr());
    port.notify(CommEvent::kCtsChange);
    EXPECT_THAT(port.written(),
                ElementsAre(std::string(kPeripheralIdFrame), std::string(kPeripheralIdFrame)));
    EXPECT_FALSE(port.dtr());
    EXPECT_EQ(pending(), kPeripheralIdFrame);
}

// A failed write must cost neither the frame nor the handshake: with DTR still high and the frame
// pending, the next CTS change delivers it without a new press.
TEST_F(PortLinkTest, FailedWriteLogsAndLeavesDtrHighAndTheFramePending) {
    link.respondToSetup();
    port.fail("Output", 1, 1010, "  Transmit buffer full  ");
    port.notify(CommEvent::kCtsChange);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Respond to setup",
                                        "Communications Error, Transmit buffer full - 1010"}));
    EXPECT_TRUE(port.dtr());
    EXPECT_EQ(pending(), kSetupReplyFrame);
    port.notify(CommEvent::kCtsChange);
    EXPECT_THAT(port.written(), ElementsAre(std::string(kSetupReplyFrame)));
}

TEST_F(PortLinkTest, EachWriteThePortTookIsToldAsAFrameOfThePortThatWroteIt) {
    std::vector<BusEvent> told;
    // The events are copied, so the checks at the end do not depend on how long the link keeps the
    // frame it passes by reference.
    link.setOnOutputWritten([&told](BusEvent& frame) { told.push_back(frame); });
    link.selectPort(2);
    link.respondToSetup();
    // The write that fails is not told; the frame stays pending for the next CTS change.
    port.fail("Output", 1, 1010, "Transmit buffer full");
    port.notify(CommEvent::kCtsChange);
    EXPECT_TRUE(told.empty());
    // The two clock readings enclose only the successful write, so the event's time must be that
    // of the write, not of the button press or of the failed attempt.
    const auto before = std::chrono::steady_clock::now();
    port.notify(CommEvent::kCtsChange);
    const auto after = std::chrono::steady_clock::now();
    // Changing the port between the writes shows that each event carries the number in use when
    // its frame was written: 2 for the first and 1 for the second.
    link.selectPort(1);
    link.sendJustReset();
    port.notify(CommEvent::kCtsChange);

    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].port, 2);
    EXPECT_EQ(told[0].direction, Direction::Sent);
    EXPECT_EQ(told[0].bytes, kSetupReplyFrame);
    EXPECT_TRUE(told[0].arrival.steady >= before && told[0].arrival.steady <= after);
    EXPECT_EQ(told[0].fixedRow.credit, nullptr);
    EXPECT_EQ(told[0].fixedRow.status, nullptr);
    EXPECT_EQ(told[1].port, 1);
    EXPECT_EQ(told[1].bytes, std::string(1, '\0'));
}

// ---- Wait for CTS after a response action ---------------------------------------------

using Press = void (PortLink::*)() noexcept;

const std::string kNoCtsLine =
    "Communications Error, No CTS change from the board in 3 s; the frame is still waiting - 8030";
// Expected instead of the shorter line when raising DTR failed with ENOTTY; both carry the number
// 8030.
const std::string kNoModemLinesLine =
    "Communications Error, No CTS change from the board in 3 s; the port has no modem lines "
    "(DTR/CTS); the frame is still waiting - 8030";

struct CtsWaitCase {
    const char* name;
    Press press;
    std::string_view frame;
    const char* logLine;
};

void PrintTo(const CtsWaitCase& c, std::ostream* os) {
    *os << c.name;
}

class CtsWaitTest : public PortLinkTest, public ::testing::WithParamInterface<CtsWaitCase> {};

// Runs for each response action. The second expire() finds no wait running and must add no line,
// so one press gives one report. Running out of time is only reported: the frame and DTR are left
// as they were, which is what lets a late answer still be served.
TEST_P(CtsWaitTest, NoCtsChangeIn3sLogsOneLineAndTheFrameStaysPending) {
    const auto& c = GetParam();
    (link.*c.press)();
    ASSERT_TRUE(ctsWait.pending());
    EXPECT_EQ(ctsWait.delay(), std::chrono::milliseconds(3000));
    ctsWait.expire();
    ctsWait.expire();
    EXPECT_EQ(log.lines, (std::vector<std::string>{c.logLine, kNoCtsLine}));
    EXPECT_EQ(pending(), c.frame);
    EXPECT_TRUE(port.dtr());
    // The board answers late: the frame still goes out.
    port.notify(CommEvent::kCtsChange);
    EXPECT_THAT(port.written(), ElementsAre(std::string(c.frame)));
}

// After the CTS change the timer is no longer pending, so expiring it has no effect and the
// action's own line stays the only one.
TEST_P(CtsWaitTest, ACtsChangeInTimeEndsTheWait) {
    const auto& c = GetParam();
    (link.*c.press)();
    port.notify(CommEvent::kCtsChange);
    EXPECT_FALSE(ctsWait.pending());
    ctsWait.expire();
    EXPECT_EQ(log.lines, std::vector<std::string>{c.logLine});
}

INSTANTIATE_TEST_SUITE_P(Buttons, CtsWaitTest,
                         ::testing::Values(CtsWaitCase{"JustReset", &PortLink::sendJustReset,
                                                       kJustResetFrame, "Just reset"},
                                           CtsWaitCase{"SetupReply", &PortLink::respondToSetup,
                                                       kSetupReplyFrame, "Respond to setup"},
                                           CtsWaitCase{
                                               "PeripheralId", &PortLink::respondToRequestId,
                                               kPeripheralIdFrame, "Respond to Request ID"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One result of raising DTR and the log lines it leads to. A failNumber of 0 installs no failure.
struct DtrOutcomeCase {
    const char* name;
    int failNumber; // 0: DTR is raised
    const char* failDescription;
    std::vector<std::string> lines;
};

void PrintTo(const DtrOutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class CtsWaitDtrTest : public PortLinkTest, public ::testing::WithParamInterface<DtrOutcomeCase> {};

TEST_P(CtsWaitDtrTest, TheLineSaysWhenThePortHasNoModemLines) {
    const auto& c = GetParam();
    if (c.failNumber != 0)
        port.fail("DTREnable", 1, c.failNumber, c.failDescription);
    link.sendJustReset();
    ctsWait.expire();
    EXPECT_EQ(log.lines, c.lines);
}

// Failing to raise DTR does not stop the action: its error is logged first, then its usual line,
// and the wait still runs out. Only ENOTTY leads to the line about missing modem lines; a closed
// port, 8004, gets the plain one. The expected text holds 25, the value of ENOTTY on Linux.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CtsWaitDtrTest,
    ::testing::Values(DtrOutcomeCase{"DtrRaised", 0, "", {"Just reset", kNoCtsLine}},
                      DtrOutcomeCase{
                          "NoModemLines",
                          ENOTTY,
                          "Inappropriate ioctl for device",
                          {"Error Sending Just Reset, Inappropriate ioctl for device - 25",
                           "Just reset", kNoModemLinesLine}},
                      DtrOutcomeCase{"PortClosed",
                                     8004,
                                     "The port is not open",
                                     {"Error Sending Just Reset, The port is not open - 8004",
                                      "Just reset", kNoCtsLine}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first action meets ENOTTY, but the second raises DTR and restarts the wait, so the report
// must be the plain line: the earlier outcome may not carry over. The first wait never reports, as
// it was replaced before expiring. The third action then gets a report of its own.
TEST_F(PortLinkTest, EachActionWaitsAfreshAndReportsAtMostOnce) {
    port.fail("DTREnable", 1, ENOTTY, "Inappropriate ioctl for device");
    link.respondToSetup();
    // A second press before the 3 s have passed restarts the wait; its DTR is raised.
    link.respondToRequestId();
    EXPECT_EQ(ctsWait.starts(), 2);
    ctsWait.expire();
    link.sendJustReset();
    ctsWait.expire();
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Error In responding to setup, Inappropriate ioctl for device - 25",
                             "Respond to setup", "Respond to Request ID", kNoCtsLine, "Just reset",
                             kNoCtsLine}));
}

// The wait belongs to the port that was in use, so changing ports stops it without a log line. The
// frame outlives the change and can still be sent on the new port.
TEST_F(PortLinkTest, PortSelectionEndsTheWait) {
    link.respondToSetup();
    link.selectPort(2);
    EXPECT_FALSE(ctsWait.pending());
    EXPECT_EQ(pending(), kSetupReplyFrame);
}

// Other traffic says nothing about whether the board answered the raised DTR, so these
// notifications must not hide a missing CTS change.
TEST_F(PortLinkTest, NotificationsOtherThanCtsLeaveTheWait) {
    link.sendJustReset();
    port.notify(CommEvent::kDsrChange);
    port.notify(CommEvent::kReceive);
    port.notify(CommEvent::kCdChange);
    EXPECT_TRUE(ctsWait.pending());
}

// The link is held by pointer so that it can be destroyed while the timer lives on. A wait left
// running would later call into a link that no longer exists.
TEST(PortLinkLifetime, AGoneLinkLeavesNoWaitBehind) {
    test::ScriptedPort port;
    test::RecordingLog log;
    CountingReceivePath receivePath;
    test::ManualTimer ctsWait;
    auto link = std::make_unique<PortLink>(port, log, receivePath, ctsWait);
    link->sendJustReset();
    link.reset();
    EXPECT_FALSE(ctsWait.pending());
}

// ---- Port selection and start-up open --------------------------------------------------

TEST_F(PortLinkTest, StartupOpenSetsPortOneThenOpensAndLeavesDtrAlone) {
    link.startupOpen();
    EXPECT_EQ(port.accesses(), (Accesses{"CommPort=1", "PortOpen=true"}));
}

// Start-up hands the failure to its caller and logs nothing, so the caller has to catch it. FAIL()
// is needed because a call that returned normally would otherwise skip the checks in the handler
// and pass.
TEST_F(PortLinkTest, StartupOpenLetsTheFailurePropagate) {
    port.fail("PortOpen", 1, 16, "Device or resource busy");
    try {
        link.startupOpen();
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), 16);
        EXPECT_EQ(failure.description(), "Device or resource busy");
    }
    EXPECT_TRUE(log.lines.empty());
}

// The old port is closed before the number changes, and DTR is lowered last, once there is an open
// port to apply it to.
TEST_F(PortLinkTest, SelectionClosesSetsNumberOpensAndLowersDtr) {
    link.selectPort(2);
    EXPECT_EQ(port.accesses(),
              (Accesses{"PortOpen=false", "CommPort=2", "PortOpen=true", "DTREnable=false"}));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.port(), 2);
}

// Choosing the port already open takes no shortcut: it runs the same four steps. DTR, raised by
// the action, ends low, yet the frame stays pending for the next CTS change.
TEST_F(PortLinkTest, SelectingTheOpenPortReopensItAndKeepsThePendingOutput) {
    link.startupOpen();
    link.sendJustReset();
    port.clearAccesses();
    link.selectPort(1);
    EXPECT_EQ(port.accesses(),
              (Accesses{"PortOpen=false", "CommPort=1", "PortOpen=true", "DTREnable=false"}));
    EXPECT_FALSE(port.dtr());
    EXPECT_EQ(pending(), kJustResetFrame);
}

// Occurrences count per access name and include both values. Closing is the first PortOpen access
// and opening the second, so the "Open" row fails occurrence 2.
struct SelectionFailureCase {
    const char* name;
    const char* access;
    int occurrence;
    std::vector<std::string> accesses;
};

void PrintTo(const SelectionFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionFailureTest : public PortLinkTest,
                             public ::testing::WithParamInterface<SelectionFailureCase> {};

// Each row lists the accesses up to the failing one, which proves that no later step is tried.
// Unlike start-up, selection neither throws nor logs.
TEST_P(SelectionFailureTest, FirstFailingStepEndsItSilently) {
    const auto& c = GetParam();
    port.fail(c.access, c.occurrence, 2, "No such file or directory");
    link.selectPort(2);
    EXPECT_EQ(port.accesses(), c.accesses);
    EXPECT_TRUE(log.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SelectionFailureTest,
    ::testing::Values(
        SelectionFailureCase{"Close", "PortOpen", 1, {"PortOpen=false failed"}},
        SelectionFailureCase{"SetNumber", "CommPort", 1, {"PortOpen=false", "CommPort=2 failed"}},
        SelectionFailureCase{
            "Open", "PortOpen", 2, {"PortOpen=false", "CommPort=2", "PortOpen=true failed"}},
        SelectionFailureCase{
            "LowerDtr",
            "DTREnable",
            1,
            {"PortOpen=false", "CommPort=2", "PortOpen=true", "DTREnable=false failed"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The third PortOpen access is the open of port 2, after the start-up open and the close. Port 1
// was closed by then and is not restored, so no port is open until the next selection, which must
// work from that closed state.
TEST_F(PortLinkTest, FailedSecondPortLeavesNoneOpenAndTheFirstReopensLater) {
    link.startupOpen();
    port.fail("PortOpen", 3, 2, "No such file or directory"); // the open of port 2
    link.selectPort(2);
    EXPECT_FALSE(port.isOpen());
    link.selectPort(1);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.port(), 1);
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
} // namespace korvex
