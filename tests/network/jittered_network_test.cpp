// Reports over a network whose segments come with its own timing: korvex-board-sim sends each
// character in a segment of its own at the line's pace, and a proxy holds each piece a random
// 0-30 ms, in order, before the port control reads it.
#include "tests/network/sim_process.h"
#include "tests/support/jitter_proxy.h"
#include "tests/support/wait_until.h"

#include "bus/comm_event.h"
#include "serial/port_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kReports = {"08 50 00", "30 80 09", "08 0B",          "30 06 09",
                                           "08 52 06", "30 03",    "08 42 15",       "30 90",
                                           "08 51 08", "08 0A",    "30 09 09 30 90", "08 53 02"};

/// The reports in a loop, 30 to 60 ms of quiet before each (as a board sends them).
std::string scenario() {
    std::ostringstream text;
    for (std::size_t i = 0; i < kReports.size(); ++i)
        text << "pause " << 30 + 15 * (i % 3) << "\n" << kReports[i] << "\n";
    return text.str();
}

TEST(JitteredNetworkTest, EveryReportArrivesWholeThroughAProxyThatHoldsEachPiece) {
    testing::SimProcess sim(scenario());
    ASSERT_NE(sim.port(), 0) << "korvex-board-sim did not start";
    test::JitterProxy proxy(sim.port(), 30ms);
    ASSERT_NE(proxy.port(), 0);

    PortControl port(PortMap{NetworkPort{"127.0.0.1", proxy.port()}, SimPort{}});
    std::vector<std::string> reports;
    port.setOnComm([&] {
        if (port.commEvent() != CommEvent::kReceive)
            return;
        for (std::string report = port.input(); !report.empty(); report = port.input())
            reports.push_back(report);
    });
    port.setPortOpen(true);
    const std::size_t wanted = 5 * kReports.size();
    ASSERT_TRUE(test::waitUntil([&] { return reports.size() >= wanted; }, 20000))
        << reports.size() << " reports";
    port.setPortOpen(false);
    EXPECT_GT(proxy.pieces(), 4 * wanted) << "about one piece per character";

    // The simulator's loop starts with the connection: take its place from the first report.
    std::size_t at = 0;
    while (at < kReports.size() && kReports[at] != reports[0])
        ++at;
    ASSERT_LT(at, kReports.size()) << reports[0];
    for (std::size_t i = 0; i < wanted; ++i)
        EXPECT_EQ(reports[i], kReports[(at + i) % kReports.size()]) << i;
}

} // namespace
} // namespace korvex
