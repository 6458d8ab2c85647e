/*
 * Tests NetworkBackend against servers in the same process: opening, data both ways, modem
 * signals, loss, closing and failed opens. The fixture joins a LoopbackPort, the backend and an
 * event sink; the test acts on one end, turns the event loop and looks at the other. Notifications
 * arrive only while the loop runs, so most checks wait for a count and then spin a little longer
 * to catch surplus ones. Failed opens use GreetingServer, whose fixed bytes and closing decide
 * which error number must result.
 */
#include "tests/network/loopback.h"

#include "bus/comm_event.h"
#include "bus/failure.h"
#include "serial/rfc2217/network_backend.h"
#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <optional>
#include <vector>

namespace korvex {
namespace {

using namespace std::string_literals;
using testing::LoopbackPort;
using testing::spin;
using testing::waitUntil;

/// Runs `backend`'s asynchronous open, turning the event loop until it ended (bounded);
/// its failure, or nothing once open. Fails the test when it did not end.
std::optional<Failure> openAsynchronously(PortBackend& backend) {
    bool ended = false;
    std::optional<Failure> result;
    backend.openAsync([&](std::optional<Failure> failure) {
        ended = true;
        result = std::move(failure);
    });
    // An open that never ends also returns nothing, like a successful one; this expectation is
    // what tells them apart.
    EXPECT_TRUE(waitUntil([&] { return ended; }, 10000)) << "the open did not end";
    return result;
}

// Base for the tests with a well-behaved server. Calls made through call() raise a flag that the
// sink checks, so a notification delivered before the backend call has returned fails the test.
class NetworkBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        sink = testing::setEventSink(backend, [this](std::int16_t code) {
            EXPECT_FALSE(inCall) << "event " << code << " delivered inside a backend call";
            events.push_back(code);
        });
    }

    // Calls into the backend are marked so that the sink can catch a re-entrant delivery.
    template <typename F> void call(F f) {
        inCall = true;
        f();
        inCall = false;
    }

    // Returns the reports waiting now, joined without a separator, or an empty string; the
    // backend's Failure passes through to the test once the port is lost or closed.
    std::string readAll() {
        std::string out;
        call([&] { testing::readInto(backend, out); });
        return out;
    }

    std::size_t count(std::int16_t code) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), code));
    }

    // The order matters: the backend's initialiser asks the server for its port, and the sink,
    // declared after the backend, is destroyed before it and can still detach.
    LoopbackPort server;
    NetworkBackend backend{"127.0.0.1", server.port()};
    std::vector<std::int16_t> events;
    std::unique_ptr<testing::EventSink> sink;
    bool inCall = false;
};

TEST_F(NetworkBackendTest, OpenSetsTheLineAndRaisesNoEventDuringIt) {
    call([&] { backend.open(); });
    EXPECT_TRUE(server.connected());
    // Looked at before the event loop turns, so it covers deliveries during the open; the count
    // after the spin covers what the open left queued.
    EXPECT_TRUE(events.empty());
    // The session answered SET-MODEMSTATE-MASK with the CTS level (low): no change.
    spin(50);
    EXPECT_EQ(count(CommEvent::kCtsChange), 0u);
}

TEST_F(NetworkBackendTest, DataArrivesWithIacUndoubledAndRaisesReceive) {
    call([&] { backend.open(); });
    server.sendData("08 50 00"s);
    // Waiting for the first event before sending again keeps the two texts apart as separate
    // reports, each with its own event.
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kReceive) > 0; }));
    server.sendData("\xff\x00\x80 end"s);
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kReceive) > 1; }));
    EXPECT_EQ(readAll(), "08 50 00\xff\x00\x80 end"s);
    EXPECT_EQ(readAll(), "");
}

TEST_F(NetworkBackendTest, WhatArrivedWhileTheEventLoopWasHeldUpIsReadOnceItRuns) {
    call([&] { backend.open(); });
    server.sendData("08 50 00");
    // The server runs on its own thread, so the bytes have time to reach this end while the test
    // thread sleeps.
    QThread::msleep(200); // a long handler: no event loop meanwhile
    EXPECT_EQ(readAll(), "") << "read from the socket by the event loop, not by the access";
    std::string got;
    ASSERT_TRUE(waitUntil([&] {
        got += readAll();
        return !got.empty();
    }));
    EXPECT_EQ(got, "08 50 00");
}

TEST_F(NetworkBackendTest, AReportSentCharacterByCharacterIsOneReport) {
    call([&] { backend.open(); });
    for (const char c : std::string("30 80 09")) {
        server.sendData(std::string(1, c));
        // Pauses of about 1 ms, close to the time of a character at 9600 baud, must not split the
        // report: eight characters give one take and one event.
        spin(1);
    }
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kReceive) > 0; }));
    EXPECT_EQ(backend.takeReport().text, "30 80 09");
    spin(50);
    EXPECT_EQ(count(CommEvent::kReceive), 1u);
}

TEST_F(NetworkBackendTest, WriteDoublesIacAndSendEventFollows) {
    call([&] { backend.open(); });
    // Holds 0xFF alone and as a pair. The session undoes the doubling, so the server must record
    // the same six bytes; a missed doubling would lose or alter some.
    const std::string frame = "\x00\xff\x01\xff\xff\x80"s;
    call([&] { backend.write(frame); });
    // The send event may not come before write() has returned.
    EXPECT_EQ(count(CommEvent::kSend), 0u);
    ASSERT_TRUE(waitUntil([&] { return server.data() == frame; }));
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kSend) == 1; }));
    spin(50);
    EXPECT_EQ(count(CommEvent::kSend), 1u);
}

TEST_F(NetworkBackendTest, SendEventWaitsForTheLineTimeOfTheBytes) {
    call([&] { backend.open(); });
    // A character takes ten bits on the line, start and stop bit included: 96 * 10 / 9600 s is 100
    // ms.
    const std::string frame(96, '\x55'); // 100 ms at 9600 baud
    QElapsedTimer sinceWrite;
    // Started before the write, so the measured time cannot come out shorter than the backend's
    // own wait.
    sinceWrite.start();
    call([&] { backend.write(frame); });
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kSend) == 1; }));
    EXPECT_GE(sinceWrite.elapsed(), 100);
    EXPECT_EQ(server.data(), frame);
}

TEST_F(NetworkBackendTest, EmptyWriteSendsNothingAndRaisesNothing) {
    call([&] { backend.open(); });
    call([&] { backend.write(""); });
    spin(100);
    EXPECT_EQ(count(CommEvent::kSend), 0u);
}

TEST_F(NetworkBackendTest, DtrBecomesSetControl) {
    call([&] { backend.open(); });
    call([&] { backend.setDtr(true); });
    call([&] { backend.setDtr(false); });
    // Compares the whole record, so a DTR command sent by the open itself would fail the test too.
    EXPECT_TRUE(waitUntil([&] { return server.dtr() == std::vector<bool>{true, false}; }));
}

TEST_F(NetworkBackendTest, EachCtsChangeEitherWayIsOneEvent) {
    call([&] { backend.open(); });
    // No event loop runs between the three changes, so the backend may find them all in one read;
    // they must still give three events and not be merged into the final level.
    server.setCts(true);
    server.setCts(false);
    server.setCts(true);
    EXPECT_TRUE(waitUntil([&] { return count(CommEvent::kCtsChange) == 3; }));
    spin(50);
    EXPECT_EQ(count(CommEvent::kCtsChange), 3u);
}

TEST_F(NetworkBackendTest, LostConnectionKeepsDataThenFailsEveryAccessOnce) {
    call([&] { backend.open(); });
    server.sendData("30 80 09");
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kReceive) == 1; }));
    server.drop();
    // The first event was for the report, the second is the loss.
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kReceive) == 2; }));
    // What arrived before the loss can still be read; the failure shows only when nothing is left.
    EXPECT_EQ(readAll(), "30 80 09");
    // The loss is lasting: each further access fails with the same number, and none of them raises
    // another event.
    for (int i = 0; i < 3; ++i) {
        try {
            readAll();
            ADD_FAILURE() << "read after loss succeeded";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), ECONNRESET);
        }
    }
    EXPECT_THROW(backend.setDtr(true), Failure);
    EXPECT_THROW(backend.write("x"), Failure);
    spin(100);
    EXPECT_EQ(count(CommEvent::kReceive), 2u);
}

TEST_F(NetworkBackendTest, LossWithNothingPendingRaisesOneReceiveThenReadFails) {
    call([&] { backend.open(); });
    server.drop();
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kReceive) == 1; }));
    EXPECT_THROW(readAll(), Failure);
    spin(100);
    EXPECT_EQ(count(CommEvent::kReceive), 1u);
}

TEST_F(NetworkBackendTest, CloseStopsEventsAndAReopenConnectsAfresh) {
    call([&] { backend.open(); });
    server.sendData("08 0A");
    // Lets the report arrive, so the close happens with data received but not read.
    spin(50);
    backend.close();
    // Counted as the backend posts them: a delivery queued before the close may still land.
    const std::size_t postedAtClose = sink->posted();
    spin(100);
    EXPECT_EQ(sink->posted(), postedAtClose);
    // Drops what landed before or just after the close, so the count below starts at zero for the
    // new connection.
    events.clear();
    EXPECT_THROW(readAll(), Failure);

    // LoopbackPort keeps its place taken until drop(); without this the new connection would be
    // aborted as a second client.
    server.drop();
    call([&] { backend.open(); });
    server.sendData("30 03");
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kReceive) == 1; }));
    EXPECT_EQ(readAll(), "30 03");
}

struct StateRow {
    const char* name;
    std::vector<std::uint8_t> notifications; // NOTIFY-MODEMSTATE or NOTIFY-LINESTATE values
    // Chooses the command the values are sent with: true for line state (106), false for modem
    // state (107).
    bool line;
    // Compared as a whole, so both the order and the number of events matter.
    std::vector<std::int16_t> expected;
};

void PrintTo(const StateRow& row, std::ostream* os) {
    *os << row.name;
}

// Takes the parameter through WithParamInterface because the fixture already derives from Test,
// which TestWithParam would bring in a second time.
class NotifyTable : public NetworkBackendTest, public ::testing::WithParamInterface<StateRow> {};

TEST_P(NotifyTable, BecomesTheEventsOfItsBits) {
    const StateRow& row = GetParam();
    call([&] { backend.open(); });
    // Lets the modem state reported during the open settle and discards its events, so that the
    // row's values are judged alone.
    spin(50);
    events.clear();
    const std::uint8_t command = row.line ? 106 : 107;
    for (std::uint8_t value : row.notifications) {
        const std::string bytes = telnet::comPortCommand(command, value);
        // Sent raw because the command is already complete; sendData() would escape its 0xFF bytes
        // and turn it into data.
        server.sendRaw(bytes);
    }
    spin(150);
    EXPECT_EQ(events, row.expected);
}

// In a modem state the low four bits say what changed and the high four give the levels. 0x11 has
// the CTS level and its change bit, yet counts once. Without change bits the levels are compared
// with the previous ones: 0x10 raises CTS, 0x00 drops it, 0x20 raises DSR, and 0x80 drops DSR and
// raises CD together, five events in all. Line state bits 1, 32 and 64 report no error and raise
// nothing.
INSTANTIATE_TEST_SUITE_P(
    States, NotifyTable,
    ::testing::Values(StateRow{"CtsDelta", {0x11}, false, {CommEvent::kCtsChange}},
                      StateRow{"EveryDeltaBit",
                               {0xFF},
                               false,
                               {CommEvent::kCtsChange, CommEvent::kDsrChange, CommEvent::kCdChange,
                                CommEvent::kRing}},
                      StateRow{"LevelChangesWithoutDeltas",
                               {0x10, 0x00, 0x20, 0x80},
                               false,
                               {CommEvent::kCtsChange, CommEvent::kCtsChange, CommEvent::kDsrChange,
                                CommEvent::kDsrChange, CommEvent::kCdChange}},
                      StateRow{"SameLevelsAgainIsNoChange", {0x00, 0x00}, false, {}},
                      StateRow{"DeltaAndLevelCountOnce", {0x11}, false, {CommEvent::kCtsChange}},
                      StateRow{"LineErrors",
                               {16 | 8 | 4 | 2},
                               true,
                               {CommEvent::kBreak, CommEvent::kFramingError,
                                CommEvent::kParityError, CommEvent::kOverrun}},
                      StateRow{"LineStateWithoutErrors", {1 | 32 | 64}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Servers that are not what an open needs; each fails the open with its own number.
struct BadServerRow {
    const char* name;
    std::string greeting;
    // When false the connection stays up, so the failure has to come from the answer or from the
    // time limit, not from a closed connection.
    bool close;
    // The errno value expected as the failure's number.
    std::int32_t number;
};

void PrintTo(const BadServerRow& row, std::ostream* os) {
    *os << row.name;
}

class BadServerTable : public ::testing::TestWithParam<BadServerRow> {};

TEST_P(BadServerTable, FailsTheOpenAndLeavesItClosed) {
    const BadServerRow& row = GetParam();
    testing::GreetingServer server(row.greeting, row.close);
    NetworkBackend backend("127.0.0.1", server.port());
    try {
        backend.open();
        FAIL() << "open succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), row.number) << failure.description();
        EXPECT_FALSE(failure.description().empty());
    }
    // A failed open must leave nothing half open: the next access fails as on a port that was
    // never opened.
    EXPECT_THROW(backend.setDtr(true), Failure);
}

TEST_P(BadServerTable, FailsTheAsynchronousOpenTheSameWay) {
    const BadServerRow& row = GetParam();
    // A server of its own, since GreetingServer accepts a single connection.
    testing::GreetingServer server(row.greeting, row.close);
    NetworkBackend backend("127.0.0.1", server.port());
    const std::optional<Failure> failure = openAsynchronously(backend);
    ASSERT_TRUE(failure) << "open succeeded";
    EXPECT_EQ(failure->number(), row.number) << failure->description();
    EXPECT_THROW(backend.setDtr(true), Failure);
}

// The rows from RefusesTheBaudRate on agree to the option first, so they fail at a later step. An
// answer with a value other than the one requested counts as a refusal: 0x0001C200 is 115200, and
// parity 3 is even, not none. The last row never acknowledges a setting and runs into the time
// limit. Only the baud rate row contains zero bytes and needs the `s` suffix.
INSTANTIATE_TEST_SUITE_P(
    Servers, BadServerTable,
    ::testing::Values(
        BadServerRow{"ClosesAtOnce", "", true, ECONNRESET},
        BadServerRow{"PlainTextThenCloses", "korvex-board-sim: busy, one client at a time\r\n",
                     true, ECONNRESET},
        BadServerRow{"RefusesComPortOption", "\xff\xfe\x2c", false, EPROTO},
        BadServerRow{"RefusesTheBaudRate", "\xff\xfd\x2c\xff\xfa\x2c\x65\x00\x01\xc2\x00\xff\xf0"s,
                     false, EPROTO},
        BadServerRow{"RefusesNoParity", "\xff\xfd\x2c\xff\xfa\x2c\x67\x03\xff\xf0", false, EPROTO},
        BadServerRow{"AgreesButNeverAcknowledges", "\xff\xfd\x2c", false, ETIMEDOUT}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that says why and closes during the open: its reason stands in the failure,
// printable characters only, at most 200 of them.
struct ServerTextRow {
    const char* name;
    std::string greeting;
    std::string description;
};

void PrintTo(const ServerTextRow& row, std::ostream* os) {
    *os << row.name;
}

class ServerTextTable : public ::testing::TestWithParam<ServerTextRow> {};

TEST_P(ServerTextTable, IsKeptInTheOpenFailure) {
    const ServerTextRow& row = GetParam();
    testing::GreetingServer server(row.greeting, true);
    NetworkBackend backend("127.0.0.1", server.port());
    try {
        backend.open();
        FAIL() << "open succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), ECONNRESET);
        EXPECT_EQ(failure.description(), row.description);
    }
}

// The escape and bell bytes disappear, but "[1m" stays because its characters are printable. Of
// 500 characters 200 are kept, and a server that says nothing leaves the sentence without the
// quoted part.
INSTANTIATE_TEST_SUITE_P(
    Texts, ServerTextTable,
    ::testing::Values(
        ServerTextRow{"PortInUse", "Port already in use\r\n",
                      "Connection closed by the server during negotiation; the server said: "
                      "\"Port already in use\""},
        ServerTextRow{"ControlBytesLeftOut", "\x1b[1mDevice open failure:\x07 busy\r\n"s,
                      "Connection closed by the server during negotiation; the server said: "
                      "\"[1mDevice open failure: busy\""},
        ServerTextRow{"CutAt200", std::string(500, 'y'),
                      "Connection closed by the server during negotiation; the server said: \"" +
                          std::string(200, 'y') + "\""},
        ServerTextRow{"NothingSaid", "", "Connection closed by the server during negotiation"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkBackendOpen, RefusedConnectionFailsTheOpen) {
    NetworkBackend backend("127.0.0.1", testing::closedPort());
    try {
        backend.open();
        FAIL() << "open succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), ECONNREFUSED);
        EXPECT_EQ(failure.description(), "Connection refused");
    }
    EXPECT_THROW(backend.setDtr(true), Failure);
}

TEST(NetworkBackendOpen, ServerThatNeverAnswersTimesOutWithinTheBound) {
    // Accepts and stays silent for about 5 s. The open's time limit has to stay below that, or the
    // server's close would end the open with another number.
    testing::GreetingServer server("", false);
    NetworkBackend backend("127.0.0.1", server.port());
    QElapsedTimer timer;
    timer.start();
    try {
        backend.open();
        FAIL() << "open succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), ETIMEDOUT);
    }
    // The bounds leave 100 ms for timer inaccuracy on one side and 1.5 s for a busy machine on the
    // other.
    EXPECT_GE(timer.elapsed(), NetworkBackend::kOpenTimeoutMs - 100);
    EXPECT_LT(timer.elapsed(), NetworkBackend::kOpenTimeoutMs + 1500);
}

// The asynchronous open: the event loop runs on while a server stays silent, the open then
// fails within its bound; a refused connection fails at once; a close cancels it.
TEST(NetworkBackendOpenAsync, TheEventLoopRunsWhileASilentServerHoldsTheOpen) {
    testing::GreetingServer server("", false);
    NetworkBackend backend("127.0.0.1", server.port());
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // Ticks are counted only while the event loop runs, so more than five of them show that it ran
    // for over a quarter of a second during the open.
    tick.start(50);
    QElapsedTimer timer;
    timer.start();
    const std::optional<Failure> failure = openAsynchronously(backend);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), ETIMEDOUT);
    EXPECT_EQ(failure->description(), "No RFC 2217 answer from the server");
    EXPECT_GE(timer.elapsed(), NetworkBackend::kOpenTimeoutMs - 100);
    EXPECT_GT(ticks, 5) << "the loop was held up";
}

TEST(NetworkBackendOpenAsync, RefusedConnectionFailsTheOpen) {
    NetworkBackend backend("127.0.0.1", testing::closedPort());
    const std::optional<Failure> failure = openAsynchronously(backend);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), ECONNREFUSED);
}

TEST(NetworkBackendOpenAsync, OpensAndReceivesAndACloseCancelsALaterOpen) {
    LoopbackPort server;
    NetworkBackend backend("127.0.0.1", server.port());
    std::vector<std::int16_t> events;
    const auto sink =
        testing::setEventSink(backend, [&](std::int16_t code) { events.push_back(code); });
    // No failure means that the port is open.
    EXPECT_FALSE(openAsynchronously(backend));
    server.sendData("08 50 00");
    std::string received;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Appends on every pass of the wait, so the text may arrive in more than one step.
            testing::readInto(backend, received);
            return received == "08 50 00";
        },
        5000))
        << received;
    backend.close();

    testing::GreetingServer silent("", false);
    NetworkBackend other("127.0.0.1", silent.port());
    bool called = false;
    other.openAsync([&](std::optional<Failure>) { called = true; });
    // Gives the connection time to get under way, so that the close interrupts an open in
    // progress.
    spin(100);
    other.close();
    // Outlasts the open's own time limit: a timer that survived the close would call back within
    // this wait.
    spin(NetworkBackend::kOpenTimeoutMs + 500);
    EXPECT_FALSE(called);
}

TEST(NetworkBackendOpen, Ipv6LoopbackLiteral) {
    LoopbackPort server(QHostAddress(QHostAddress::LocalHostIPv6));
    // A machine without IPv6 cannot listen on ::1; the test is then skipped, not failed.
    if (!server.listening())
        GTEST_SKIP() << "no IPv6 loopback here";
    NetworkBackend backend("::1", server.port());
    EXPECT_NO_THROW(backend.open());
    EXPECT_TRUE(server.connected());
}

TEST(NetworkBackendOpen, HostNamesAreResolved) {
    LoopbackPort server;
    NetworkBackend backend("localhost", server.port());
    try {
        backend.open();
    } catch (const Failure& failure) {
        // localhost may resolve to ::1 first on some machines; the name itself must resolve.
        EXPECT_EQ(failure.number(), ECONNREFUSED) << failure.description();
        return;
    }
    EXPECT_TRUE(server.connected());
}

} // namespace
} // namespace korvex
