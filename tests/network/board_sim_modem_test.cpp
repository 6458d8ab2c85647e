// The modem state korvex-board-sim tells its client, seen on the wire.

#include "tests/network/board_sim_client.h"
#include "tests/network/sim_process.h"

#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace telnet;
using namespace comport;
using testing::BoardSimClient;
using testing::SimProcess;

// One report a minute: the modem state is all that comes.
const std::string kQuietScenario = "pause 60000\n08 50 00\n";

const std::string kWillComPort = negotiation(kWill, kOptionComPort);
const std::string kQuery = comPortCommand(kNotifyModemstate, std::string_view());
const std::string kDtrOn = comPortCommand(kSetControl, kControlDtrOn);
const std::string kDtrOff = comPortCommand(kSetControl, kControlDtrOff);
constexpr std::uint8_t kCtsHigh = kModemCts;
constexpr std::uint8_t kCtsRose = kModemCts | kModemCtsDelta;
constexpr std::uint8_t kCtsFell = kModemCtsDelta;

struct ModemStep {
    std::string send;
    /// The next NOTIFY-MODEMSTATE value to arrive.
    std::uint8_t next;
};

/// Each step's value, and nothing else, arrives, in order.
struct ModemRow {
    const char* name;
    std::vector<ModemStep> steps;
};

void PrintTo(const ModemRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimModemState : public ::testing::TestWithParam<ModemRow> {};

TEST_P(BoardSimModemState, IsToldAsTheClientExpects) {
    const ModemRow& row = GetParam();
    SimProcess sim(kQuietScenario);
    ASSERT_NE(sim.port(), 0);
    BoardSimClient client(sim.port());
    ASSERT_TRUE(client.connected());
    std::size_t seen = 0;
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        const ModemStep& step = row.steps[i];
        expected.push_back(step.next);
        ASSERT_TRUE(client.send(step.send)) << "step " << i;
        const auto arrived = [&] {
            const auto& states = client.modemStates();
            return std::find(states.begin() + static_cast<long>(seen), states.end(), step.next) !=
                   states.end();
        };
        ASSERT_TRUE(client.readUntil(arrived, 3000))
            << "step " << i << " awaited " << int(step.next);
        EXPECT_EQ(client.modemStates().back(), step.next) << "step " << i;
        seen = client.modemStates().size();
    }
    // Nothing more comes (a duplicate start notice, an answer twice).
    client.readUntil([] { return false; }, 200);
    EXPECT_EQ(client.modemStates(), expected);
}

std::string mask(std::uint8_t bits) {
    return comPortCommand(kSetModemstateMask, bits);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BoardSimModemState,
    ::testing::Values(
        ModemRow{"ToldOnceWhenComPortOptionIsAgreed", {{kWillComPort, 0}}},
        ModemRow{"QueryIsAnswered", {{kWillComPort, 0}, {kQuery, 0}}},
        ModemRow{"CtsChangesCarryTheirDelta",
                 {{kWillComPort, 0}, {kDtrOn, kCtsRose}, {kDtrOff, kCtsFell}}},
        ModemRow{"QueryWhileCtsIsHighGivesTheLevelOnly",
                 {{kWillComPort, 0}, {kDtrOn, kCtsRose}, {kQuery, kCtsHigh}}},
        // A new mask is answered with the modem state under it.
        ModemRow{"NewMaskGivesTheMaskedState",
                 {{kWillComPort, 0}, {kDtrOn, kCtsRose}, {mask(kModemCtsDelta), 0}}},
        ModemRow{"MaskWithTheLevelOnlyStillTellsEachChange",
                 {{kWillComPort, 0}, {mask(kModemCts), 0}, {kDtrOn, kCtsHigh}, {kDtrOff, 0}}},
        ModemRow{"MaskWithTheDeltaOnlyTellsEachChange",
                 {{kWillComPort, 0},
                  {mask(kModemCtsDelta), 0},
                  {kDtrOn, kModemCtsDelta},
                  {kDtrOff, kModemCtsDelta}}},
        // CTS rises while the test waits for anything more: nothing comes.
        ModemRow{"MaskWithoutCtsTellsNoChange",
                 {{kWillComPort, 0}, {mask(kModemDsr) + kDtrOn, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardSimModemStateStart, EveryConnectionStartsWithCtsLowTold) {
    SimProcess sim(kQuietScenario);
    ASSERT_NE(sim.port(), 0);
    {
        BoardSimClient first(sim.port());
        ASSERT_TRUE(first.send(kWillComPort + kDtrOn));
        ASSERT_TRUE(first.readUntil([&] { return first.modemStates().size() == 2; }, 3000));
        EXPECT_EQ(first.modemStates(), (std::vector<std::uint8_t>{0, kCtsRose}));
    }
    // The first left with DTR and CTS high; the next one starts afresh.
    BoardSimClient second(sim.port());
    ASSERT_TRUE(second.send(kWillComPort));
    ASSERT_TRUE(second.readUntil([&] { return !second.modemStates().empty(); }, 3000));
    EXPECT_EQ(second.modemStates().front(), 0);
}

} // namespace
} // namespace korvex
