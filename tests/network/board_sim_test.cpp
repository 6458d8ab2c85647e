/*
 * Drives korvex-board-sim as a separate process and checks it from outside: through
 * NetworkBackend, through a pyserial script, and by its exit status for bad arguments. In the
 * fixture, the backend's event codes land in one list, which the tests poll while they switch DTR,
 * write and read. What the simulator received is judged by the frame lines it prints. Bytes count
 * only while CTS is high, so a test that sends a frame first raises DTR and waits for the CTS
 * event.
 */
#include "tests/network/loopback.h"
#include "tests/network/sim_process.h"

#include "bus/comm_event.h"
#include "bus/failure.h"
#include "serial/rfc2217/network_backend.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace korvex {
namespace {

using namespace std::string_literals;
using testing::SimProcess;
using testing::spin;
using testing::waitUntil;

// Reports as the board forwards them; the second holds an IAC byte, the third is unknown.
const std::string kScenario = "# test scenario\npause 40\n08 50 00\npause 40\n30 \xff 09\n"
                              "pause 40\n30 0F\r\n"s;

class BoardSimTest : public ::testing::Test {
protected:
    explicit BoardSimTest(const QStringList& arguments = {})
        : sim(kScenario, arguments) {}

    void SetUp() override {
        ASSERT_NE(sim.port(), 0) << "korvex-board-sim did not start";
        // On the loopback the segments keep the simulated line's timing: the line's own gap
        // tells the scenario's reports, 40 ms apart, from each other.
        backend.setReportGap(ReportFramer::kDefaultGap);
        sink =
            testing::setEventSink(backend, [this](std::int16_t code) { events.push_back(code); });
    }

    // Counts since the test began or last cleared events, so a second CTS change is awaited as 2,
    // not as 1.
    std::size_t count(std::int16_t code) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), code));
    }

    // Takes what has arrived after each receive event, as the port control would.
    std::vector<std::string> chunks(std::size_t wanted) {
        std::vector<std::string> out;
        // An index, not an iterator: events can grow, and so reallocate, between polls. It starts
        // at 0 in each call, so events from before the call are looked at too.
        std::size_t seen = 0;
        waitUntil([&] {
            for (; seen < events.size(); ++seen) {
                if (events[seen] != CommEvent::kReceive)
                    continue;
                std::string chunk;
                testing::readInto(backend, chunk);
                // One read can take the bytes of several receive events; a later event then finds
                // nothing, which is no chunk.
                if (!chunk.empty())
                    out.push_back(chunk);
            }
            return out.size() >= wanted;
        });
        // After a timeout this holds fewer than wanted, and it can hold more when several events
        // were waiting, so callers check the size.
        return out;
    }

    // sim comes before backend because the backend's initializer asks it for the port. sink comes
    // last, so it is destroyed first, while the events it appends to and the backend still exist.
    SimProcess sim;
    NetworkBackend backend{"127.0.0.1", sim.port()};
    std::vector<std::int16_t> events;
    std::unique_ptr<testing::EventSink> sink;
};

// Whole reports at once, as the simulator sent them before it kept the line's pace.
class BoardSimBurstTest : public BoardSimTest {
protected:
    BoardSimBurstTest()
        : BoardSimTest({"--burst"}) {}
};

// Six chunks are two rounds of three reports, so chunk 3 must be 08 50 00 again. Chunk 1 must hold
// a single FF byte, though Telnet carries that byte doubled.
TEST_F(BoardSimBurstTest, ReportsArriveOneChunkEachInScenarioOrder) {
    backend.open();
    const std::vector<std::string> got = chunks(6);
    ASSERT_GE(got.size(), 6u);
    const std::vector<std::string> cycle = {"08 50 00", "30 \xff 09", "30 0F"};
    // The loop starts at the first report on every connection.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], cycle[i % 3]) << "chunk " << i;
}

TEST_F(BoardSimTest, HandshakeTakesTheFrameByteExact) {
    backend.open();
    // Holds a lone FF, a pair of FF and a zero byte: each FF is doubled on the wire and must come
    // out once, and the s suffix keeps the string from ending at 00.
    const std::string frame = "\x10\xff\x00\xff\xff\x7f"s;
    backend.setDtr(true);
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kCtsChange) == 1; }));
    backend.write(frame);
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kSend) == 1; }));
    // The link writes the frame again on the CTS drop; the board ignores that copy.
    backend.setDtr(false);
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kCtsChange) == 2; }));
    backend.write(frame);
    ASSERT_TRUE(sim.waitForOutput("frame 10 FF 00 FF FF 7F\n"));
    spin(100);
    const std::string out = sim.output();
    // The frame's line is one of the two; a printed copy would make a third.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

TEST_F(BoardSimTest, BytesWrittenWhileCtsIsLowAreIgnored) {
    backend.open();
    // These come before DTR is raised and must leave no trace: frame 01 02 03 would not match the
    // text awaited below.
    backend.write("\x01\x02");
    backend.setDtr(true);
    ASSERT_TRUE(waitUntil([&] { return count(CommEvent::kCtsChange) == 1; }));
    backend.write("\x03");
    backend.setDtr(false);
    EXPECT_TRUE(sim.waitForOutput("frame 03\n"));
}

TEST_F(BoardSimTest, TypedReportIsSentAsTyped) {
    backend.open();
    // Waits for a first report, so that the session is running before anything is typed.
    chunks(1);
    sim.type("08 0A\n");
    // It follows the report on the line, if any, unmixed with it.
    std::string all;
    EXPECT_TRUE(waitUntil([&] {
        // The string outlives each poll, because the paced line can deliver the report a character
        // at a time; 08 0A occurs nowhere in kScenario.
        testing::readInto(backend, all);
        return all.find("08 0A") != std::string::npos;
    })) << all;
}

TEST_F(BoardSimTest, SecondClientIsTurnedAwayAndTheFirstKeepsItsSession) {
    backend.open();
    NetworkBackend second("127.0.0.1", sim.port());
    EXPECT_THROW(second.open(), Failure);
    // Each chunk takes a receive event of its own, so after clearing, two chunks prove two
    // deliveries to the first client after the refusal.
    events.clear();
    EXPECT_GE(chunks(2).size(), 2u);
}

TEST_F(BoardSimTest, ReconnectRightAfterCloseIsServed) {
    // A port selection of the open port closes and reopens at once.
    for (int i = 0; i < 5; ++i) {
        // There is no wait between close and the next open: the simulator serves one client at a
        // time, so it must have let the old one go. A refused open throws and fails the test.
        backend.open();
        backend.close();
    }
    backend.open();
    EXPECT_GE(chunks(1).size(), 1u);
}

TEST_F(BoardSimTest, SimulatorEndingIsOneLostConnection) {
    backend.open();
    chunks(1);
    sim.stop();
    ASSERT_TRUE(waitUntil([&] {
        try {
            std::string sink;
            testing::readInto(backend, sink);
            return false;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), ECONNRESET);
            return true;
        }
    }));
}

struct BadArgumentsRow {
    const char* name;
    QStringList arguments;
};

void PrintTo(const BadArgumentsRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimArguments : public ::testing::TestWithParam<BadArgumentsRow> {};

TEST_P(BoardSimArguments, BadOnesEndWithStatusTwoAndAReason) {
    QProcess sim;
    sim.start(KORVEX_BOARD_SIM, GetParam().arguments);
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_FALSE(sim.readAllStandardError().isEmpty());
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
}

// /dev/null exists but reads as empty, so NoRecording differs from MissingRecording, where the
// path itself is absent.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BoardSimArguments,
    ::testing::Values(BadArgumentsRow{"HostName", {"--listen", "localhost:0"}},
                      BadArgumentsRow{"PortTooLarge", {"--listen", "127.0.0.1:70000"}},
                      BadArgumentsRow{"Ipv6WithoutBrackets", {"--listen", "::1:0"}},
                      BadArgumentsRow{"MissingScenario", {"--scenario", "/nonexistent/korvex"}},
                      BadArgumentsRow{"UnknownOption", {"--baud", "9600"}},
                      BadArgumentsRow{"IdleTimeoutZero", {"--idle-timeout", "0"}},
                      BadArgumentsRow{"IdleTimeoutNegative", {"--idle-timeout", "-5"}},
                      BadArgumentsRow{"IdleTimeoutNotWhole", {"--idle-timeout", "1.5"}},
                      BadArgumentsRow{"IdleTimeoutTooLong", {"--idle-timeout", "86401"}},
                      BadArgumentsRow{"IdleTimeoutMissing", {"--idle-timeout"}},
                      BadArgumentsRow{"MissingRecording", {"--replay", "/nonexistent/korvex"}},
                      BadArgumentsRow{"NoRecording", {"--replay", "/dev/null"}},
                      BadArgumentsRow{"ReplayAndScenario", {"--replay", "a", "--scenario", "b"}},
                      BadArgumentsRow{"SpeedWithoutReplay", {"--speed", "2"}},
                      BadArgumentsRow{"LoopWithoutReplay", {"--loop"}},
                      BadArgumentsRow{"SpeedZero", {"--replay", "a", "--speed", "0"}},
                      BadArgumentsRow{"SpeedTooHigh", {"--replay", "a", "--speed", "101"}},
                      BadArgumentsRow{"SpeedNotANumber", {"--replay", "a", "--speed", "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PyserialRow {
    const char* name;
    const char* mode;  // see pyserial_client.py
    const char* frame; // what the simulator prints, or nullptr when no frame is sent
};

void PrintTo(const PyserialRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimPyserial : public ::testing::TestWithParam<PyserialRow> {};

TEST_P(BoardSimPyserial, PyserialClientWorksWithTheSimulator) {
    const PyserialRow& row = GetParam();
    SimProcess sim(kScenario);
    ASSERT_NE(sim.port(), 0);
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start("/usr/bin/python3",
                 {KORVEX_PYSERIAL_CLIENT, QString::number(sim.port()), row.mode});
    const bool finished = waitUntil([&] { return client.state() == QProcess::NotRunning; }, 20000);
    if (!finished)
        client.kill();
    ASSERT_TRUE(finished);
    const QByteArray out = client.readAll();
    EXPECT_EQ(client.exitCode(), 0) << out.toStdString();
    if (row.frame) {
        // Waits instead of comparing at once, as the simulator's line may arrive after the client
        // has exited.
        EXPECT_TRUE(sim.waitForOutput(row.frame)) << sim.output();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clients, BoardSimPyserial,
    ::testing::Values(PyserialRow{"NegotiatesReadsAndSendsAFrame", "handshake",
                                  "frame 10 FF 00 33\n"},
                      PyserialRow{"OpenedWithDtrLowReadsCtsLow", "dtr-low", nullptr},
                      PyserialRow{"ModemStateQueriesAreAnswered", "poll", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
