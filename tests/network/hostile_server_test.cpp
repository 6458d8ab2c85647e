// A server that floods the link with state notifications and then goes: the port control's
// queue stays bounded, and the loss is one error line however much was queued before it.
#include "tests/network/loopback.h"
#include "tests/support/manual_timer.h"
#include "tests/support/recording_sinks.h"

#include "bus/decoder.h"
#include "bus/error_line.h"
#include "bus/port_link.h"
#include "serial/port_control.h"
#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace korvex {
namespace {

using testing::spin;
using testing::waitUntil;

/// The resident set of this process, in KiB.
long residentKiB() {
    // Reads word by word until the key VmRSS: and takes the number after it. The rest of any other
    // line is skipped, so the next word read is again a key. The result is 0 when no such line is
    // found.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

class HostileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listening());
        // Set before the port is opened, so that no event of the opening goes past the link.
        port.setOnComm([this] { link.OnComm(); });
        link.startupOpen();
        ASSERT_TRUE(waitUntil([&] { return server.connected(); }));
    }

    std::size_t linesStartingWith(std::string_view prefix) const {
        return static_cast<std::size_t>(
            std::count_if(log.lines.begin(), log.lines.end(),
                          [&](const std::string& line) { return line.starts_with(prefix); }));
    }

    // server comes first because the port's map needs its port number; link, built from members
    // above it, comes last and is destroyed first.
    testing::LoopbackPort server;
    PortControl port{PortMap{NetworkPort{"127.0.0.1", server.port()}, SimPort{}}};
    test::RecordingLog log;
    test::RecordingDebuggingValues values;
    Decoder decoder{port, log, values};
    test::ManualTimer ctsWait;
    PortLink link{port, log, decoder, ctsWait};
};

TEST_F(HostileServerTest, StateFloodsStayBoundedAndALossAfterThemIsOneErrorLine) {
    using namespace comport;
    constexpr int kFlood = 100000;
    const long before = residentKiB();
    std::string lineStates;
    std::string modemStates;
    for (int i = 0; i < kFlood; ++i) {
        lineStates += telnet::comPortCommand(kNotifyLinestate + kServerOffset, kLineFraming);
        // Even rounds report CTS risen, odd ones CTS fallen, each with its delta bit, so every one
        // of these notifications is a change.
        modemStates += telnet::comPortCommand(kNotifyModemstate + kServerOffset,
                                              i % 2 ? kModemCtsDelta : kModemCts | kModemCtsDelta);
    }
    server.sendRaw(lineStates);
    server.sendRaw(modemStates);
    // Nothing is awaited between the flood and the drop, so the loss comes behind 200000
    // notifications.
    server.drop();

    ASSERT_TRUE(
        waitUntil([&] { return linesStartingWith(kCommunicationsErrorPrefix) > 0; }, 20000));
    // Leaves time for a second error line to show before the count.
    spin(300);
    EXPECT_EQ(linesStartingWith(kCommunicationsErrorPrefix), 1u)
        << "the loss, once, whatever was queued before it";
    EXPECT_LT(linesStartingWith("Framing Error"), 1000u) << "merged while one waits";
    // The limit is 64 MiB; the first reading was taken ahead of building the two flood strings, so
    // their memory counts too.
    EXPECT_LT(residentKiB() - before, 64 * 1024) << "KiB grown";
}

} // namespace
} // namespace korvex
