#include "tests/support/pseudo_terminal.h"

#include "bus/comm_event.h"
#include "bus/failure.h"
#include "bus/response_frames.h"
#include "serial/port_control.h"
#include "serial/tty/device_backend.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace korvex {
namespace {

using namespace std::chrono_literals;

TEST(StalledPeerTest, WritesReturnPromptlyWhileThePeerReadsNothingAndAllAcceptedArrivesLater) {
    test::Pty peer;
    PortControl comInterface(PortMap{DevicePort{peer.path()}, DevicePort{peer.path()}});
    int sends = 0;
    comInterface.setOnComm([&] {
        if (comInterface.commEvent() == CommEvent::kSend)
            ++sends;
    });
    comInterface.setPortOpen(true);

    // The peer never reads: the OS queue fills, then the transmit buffer.
    const std::string frame(kPeripheralIdFrame);
    std::string accepted;
    std::optional<Failure> refused;
    auto slowest = 0ms;
    for (int i = 0; i < 20000 && !refused; ++i) {
        const auto start = std::chrono::steady_clock::now();
        try {
            comInterface.setOutput(frame);
            accepted += frame;
        } catch (const Failure& failure) {
            refused = failure;
        }
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(refused) << "the peer's queue never filled";
    EXPECT_EQ(refused->number(), DeviceBackend::kTransmitBufferFull) << refused->description();
    // A blocking write would hang here for good; any bound far above a non-blocking call
    // tells the two apart.
    EXPECT_LT(slowest, 1000ms) << "setOutput blocked the GUI thread";

    // The peer reads again: every accepted byte arrives once, in order; then the send
    // notification.
    const int sendsBefore = sends;
    std::string got;
    for (int turn = 0; turn < 2000 && got.size() < accepted.size(); ++turn) {
        got += peer.read(accepted.size() - got.size(), 5ms);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(got.size(), accepted.size());
    EXPECT_TRUE(got == accepted) << "bytes lost, added or reordered";
    // The backend re-checks the OS queue after the line time of what it last saw queued,
    // which for a full queue is seconds at 9600 baud.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sends > sendsBefore; }, 15000))
        << "no send notification once the bytes left";
}

} // namespace
} // namespace korvex
