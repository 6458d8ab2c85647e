#include "tests/support/pseudo_terminal.h"
#include "tests/support/transcript.h"

#include "bus/decoder.h"
#include "bus/port_link.h"
#include "serial/port_control.h"
#include "ui/gui_timer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace korvex {
namespace {

const std::string kLostLine = "Communications Error, Input/output error - 5";

/// A report no code table knows, so that every line but the error lines is a raw line.
std::string report(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "77-%02X", n & 0xFF);
    return text;
}

/// The port control on two pseudo-terminals ("Comm 1", "Comm 2") with the main window's link
/// and decoder around it.
class PortLossTest : public testing::Test {
protected:
    void SetUp() override {
        comInterface.setOnComm([this] { link.OnComm(); });
        link.startupOpen();
    }

    test::Pty first;
    test::Pty second;
    PortControl comInterface{PortMap{DevicePort{first.path()}, DevicePort{second.path()}}};
    test::Transcript transcript;
    Decoder decoder{comInterface, transcript, transcript};
    GuiTimer ctsWait;
    PortLink link{comInterface, transcript, decoder, ctsWait};
};

TEST_F(PortLossTest, UnplugMidStreamLogsWhatCameOnceThenOneErrorLineAndPortTwoWorks) {
    std::string sent;
    for (int i = 0; i < 20; ++i) {
        sent += report(i);
        first.write(report(i));
        QTest::qWait(2);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return transcript.received == sent; }, 3000));
    const std::size_t before = sent.size();
    // Still on the line when it goes: the hang-up may drop these, nothing else.
    sent += report(0xEE) + report(0xEF);
    first.write(report(0xEE) + report(0xEF));
    first.closeMaster();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !transcript.errorLines.empty(); }, 3000));
    QTest::qWait(200);
    EXPECT_TRUE(sent.starts_with(transcript.received)) << transcript.received;
    EXPECT_GE(transcript.received.size(), before);
    EXPECT_EQ(transcript.errorLines, std::vector<std::string>{kLostLine});
    EXPECT_EQ(transcript.lines.back(), kLostLine) << "nothing after the loss";

    link.selectPort(2);
    ASSERT_TRUE(comInterface.isOpen());
    const std::string afterLoss = transcript.received;
    second.write(report(0xA5));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return transcript.received == afterLoss + report(0xA5); }, 3000));
    EXPECT_EQ(transcript.errorLines.size(), 1u);
}

TEST_F(PortLossTest, UnplugWhileNothingWaitsLogsOneErrorLine) {
    first.write(report(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return transcript.received == report(1); }, 3000));
    first.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transcript.errorLines.empty(); }, 3000));
    QTest::qWait(200);
    EXPECT_EQ(transcript.errorLines, std::vector<std::string>{kLostLine});
}

} // namespace
} // namespace korvex
