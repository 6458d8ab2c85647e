/*
 * Checks which telnet option commands a Negotiator answers and what it then holds as enabled or
 * refused. A table plays a scripted peer against one Negotiator, comparing each reply and then the
 * final state. A last test joins two Negotiators through Parsers and passes their bytes back and
 * forth until both are quiet. The rule behind the cases is that a reply goes out only for a change
 * or a first refusal, since two sides that answered everything would never stop.
 */
#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"
#include "serial/rfc2217/telnet_negotiator.h"
#include "serial/rfc2217/telnet_parser.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace korvex::telnet {
namespace {

// Accepts the same two options for its own side and for the peer's. The rows count on any other
// option being refused.
Negotiator client() {
    return Negotiator({kOptionBinary, kOptionComPort}, {kOptionBinary, kOptionComPort});
}

// One command from the peer and the exact bytes expected in return. An empty reply means that
// nothing may be sent.
struct Step {
    std::uint8_t code;
    std::uint8_t option;
    std::string reply;
};

// Requests go out first, then the steps are played in order. The three flags describe the option
// of the last step only, so a row needs at least one step.
struct NegotiatorRow {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> requests;
    std::vector<Step> steps;
    bool localOn;
    bool remoteOn;
    bool refused;
};

// GoogleTest finds this by argument lookup and prints the row's name in messages instead of
// dumping the struct's bytes.
void PrintTo(const NegotiatorRow& row, std::ostream* os) {
    *os << row.name;
}

class NegotiatorTable : public ::testing::TestWithParam<NegotiatorRow> {};

TEST_P(NegotiatorTable, AnswersOnlyWhatChangesState) {
    const NegotiatorRow& row = GetParam();
    Negotiator side = client();
    // Asking first matters: a DO that follows our own WILL is the peer's answer and gets no reply,
    // while the same DO unasked gets a WILL.
    for (auto [code, option] : row.requests)
        EXPECT_EQ(side.request(code, option), negotiation(code, option));
    for (const Step& step : row.steps)
        EXPECT_EQ(side.answer(step.code, step.option), step.reply)
            << int(step.code) << " " << int(step.option);
    // In a row with several options this picks the last one. UnknownOptionsAreRefused, for
    // example, checks the flags of 0x99 and not those of echo.
    const std::uint8_t option = row.steps.back().option;
    EXPECT_EQ(side.localEnabled(option), row.localOn);
    EXPECT_EQ(side.remoteEnabled(option), row.remoteOn);
    // True when the peer turned down something this side asked for. Options that this side itself
    // turned down leave it false, as the echo rows show.
    EXPECT_EQ(side.refused(option), row.refused);
}

// An empty request list means the peer speaks first. In the disabling row, DO brings WILL, DONT
// brings WONT, and a second DONT brings nothing because the option is already off. In the row on
// repeated refusals, six commands bring two replies, one DONT for the peer's side and one WONT for
// ours, so each side's refusal is remembered separately.
INSTANTIATE_TEST_SUITE_P(
    Sequences, NegotiatorTable,
    ::testing::Values(NegotiatorRow{"UnaskedDoIsAcceptedOnce",
                                    {},
                                    {{kDo, kOptionBinary, negotiation(kWill, kOptionBinary)},
                                     {kDo, kOptionBinary, ""}},
                                    true,
                                    false,
                                    false},
                      NegotiatorRow{"UnaskedWillIsAcceptedOnce",
                                    {},
                                    {{kWill, kOptionComPort, negotiation(kDo, kOptionComPort)},
                                     {kWill, kOptionComPort, ""}},
                                    false,
                                    true,
                                    false},
                      NegotiatorRow{"ReplyToOurWillIsNotAnswered",
                                    {{kWill, kOptionComPort}},
                                    {{kDo, kOptionComPort, ""}},
                                    true,
                                    false,
                                    false},
                      NegotiatorRow{"RefusalOfOurWillIsRecorded",
                                    {{kWill, kOptionComPort}},
                                    {{kDont, kOptionComPort, ""}},
                                    false,
                                    false,
                                    true},
                      NegotiatorRow{"UnknownOptionsAreRefused",
                                    {},
                                    {{kWill, kOptionEcho, negotiation(kDont, kOptionEcho)},
                                     {kDo, kOptionEcho, negotiation(kWont, kOptionEcho)},
                                     {kWill, 0x99, negotiation(kDont, 0x99)}},
                                    false,
                                    false,
                                    false},
                      // A peer that keeps asking for what was refused gets no more answers,
                      // on either side, however often it asks.
                      NegotiatorRow{"ARefusalIsSentOncePerOptionAndSide",
                                    {},
                                    {{kWill, kOptionEcho, negotiation(kDont, kOptionEcho)},
                                     {kWill, kOptionEcho, ""},
                                     {kDo, kOptionEcho, negotiation(kWont, kOptionEcho)},
                                     {kDo, kOptionEcho, ""},
                                     {kWill, kOptionEcho, ""},
                                     {kWont, kOptionEcho, ""}},
                                    false,
                                    false,
                                    false},
                      NegotiatorRow{"DisablingAnEnabledOptionIsAcknowledgedOnce",
                                    {},
                                    {{kDo, kOptionBinary, negotiation(kWill, kOptionBinary)},
                                     {kDont, kOptionBinary, negotiation(kWont, kOptionBinary)},
                                     {kDont, kOptionBinary, ""}},
                                    false,
                                    false,
                                    false},
                      NegotiatorRow{"WontForADisabledOptionNeedsNoAnswer",
                                    {},
                                    {{kWont, kOptionBinary, ""}},
                                    false,
                                    false,
                                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two sides that both ask for everything settle without a negotiation loop.
TEST(Negotiator, TwoEagerSidesSettle) {
    Negotiator a = client();
    Negotiator b = client();
    std::string toB;
    std::string toA;
    for (auto code : {kWill, kDo})
        for (auto option : {kOptionBinary, kOptionComPort}) {
            // Both sides make all four requests before either reads anything, so the requests
            // cross on the way. This is the case in which careless replies could go on for ever.
            toB += a.request(code, option);
            toA += b.request(code, option);
        }
    // Each parser belongs to the side that receives: parseA reads what is sent to a, parseB what
    // is sent to b.
    Parser parseA;
    Parser parseB;
    int rounds = 0;
    // Each round delivers the pending bytes in both directions. The limit of 10 turns an endless
    // exchange into a failed test instead of a hang.
    for (; rounds < 10 && !(toA.empty() && toB.empty()); ++rounds) {
        // Named by destination, so b's answers go into nextA. They are kept apart from toA and toB
        // until both sides have read the current round.
        std::string nextA;
        std::string nextB;
        for (const auto& e : parseB.feed(toB))
            nextA += b.answer(e.code, e.option);
        for (const auto& e : parseA.feed(toA))
            nextB += a.answer(e.code, e.option);
        toA = nextA;
        toB = nextB;
    }
    // Reaching 10 means that the two sides were not quiet in time.
    EXPECT_LT(rounds, 10);
    for (auto option : {kOptionBinary, kOptionComPort}) {
        // Quiet is not enough: both options must also have ended up on, in both directions and in
        // the view of both sides.
        EXPECT_TRUE(a.localEnabled(option) && a.remoteEnabled(option));
        EXPECT_TRUE(b.localEnabled(option) && b.remoteEnabled(option));
    }
}

} // namespace
} // namespace korvex::telnet
