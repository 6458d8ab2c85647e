// korvex-board-sim against clients that do not behave: they never read, flood it, stay
// silent, close with data unread, or come while another client holds the board.

#include "tests/network/board_sim_client.h"
#include "tests/network/loopback.h"
#include "tests/network/sim_process.h"
#include "tools/korvex-board-sim/board_server.h"

#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"
#include "serial/sim/board_model.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {
namespace {

using namespace std::string_literals;
using testing::BoardSimClient;
using testing::residentKiB;
using testing::SimProcess;
using testing::spin;
using testing::waitUntil;

constexpr char kDropNotice[] = "does not take the reports";
constexpr char kBusy[] = "busy, one client at a time";
constexpr long kGrowthBoundKiB = 16 * 1024;

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Reports back to back, as fast as the simulator sends them whole (a pause of 0 counts as
// 1 ms then), 16 KiB each, so that a client that does not read fills the backlog at once.
std::string floodScenario() {
    return "pause 0\n" + std::string(16 * 1024, 'A') + "\n";
}

struct BacklogRow {
    const char* name;
    std::string scenario;
    QStringList arguments;
    bool floodQueries;   // the client also sends modem-state queries, as fast as it can
    bool reportsDropped; // the simulator says once that it drops reports
};

void PrintTo(const BacklogRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimBacklog : public ::testing::TestWithParam<BacklogRow> {};

// Unbounded, the simulator grew by hundreds of MiB a second here.
TEST_P(BoardSimBacklog, MemoryStaysBoundedWhileTheClientNeverReads) {
    const BacklogRow& row = GetParam();
    // AddressSanitizer holds freed blocks in a quarantine of up to 256 MiB, which the bound
    // would count as growth; the bound is about what the simulator keeps.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + ':') +
                                                           QStringLiteral("quarantine_size_mb=0"));
    SimProcess sim(row.scenario, row.arguments, environment);
    ASSERT_NE(sim.port(), 0);
    BoardSimClient client(sim.port(), 4096);
    ASSERT_TRUE(client.connected());
    const std::string query = telnet::comPortCommand(comport::kNotifyModemstate, "");
    std::string queries;
    for (int i = 0; i < 1000; ++i)
        queries += query;
    const auto flood = [&] {
        for (int i = 0; row.floodQueries && i < 100 && client.send(queries); ++i)
            continue;
    };
    if (row.reportsDropped)
        ASSERT_TRUE(
            waitUntil([&] { return sim.errors().find(kDropNotice) != std::string::npos; }, 10000))
            << sim.errors();
    else
        spin(200);
    const long before = residentKiB(sim.pid());
    ASSERT_GT(before, 0);
    for (int i = 0; i < 100; ++i) {
        flood();
        spin(20);
    }
    const long after = residentKiB(sim.pid());
    EXPECT_LT(after - before, kGrowthBoundKiB) << before << " KiB, then " << after << " KiB";
    EXPECT_EQ(occurrences(sim.errors(), kDropNotice), row.reportsDropped ? 1u : 0u) << sim.errors();

    // The next client is served as usual.
    client.close();
    BoardSimClient next(sim.port());
    EXPECT_TRUE(next.readUntil([&] { return !next.received().empty(); }, 5000));
    EXPECT_EQ(next.received().find(kBusy), std::string::npos) << next.received();
}

INSTANTIATE_TEST_SUITE_P(
    Clients, BoardSimBacklog,
    ::testing::Values(
        BacklogRow{"NeverReadsBurstReports", floodScenario(), {"--burst"}, false, true},
        BacklogRow{"NeverReadsAndFloodsQueries", floodScenario(), {"--burst"}, true, true},
        BacklogRow{
            "NeverReadsFloodsQueriesWithNoReports", "pause 600000\n08 50 00\n", {}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReconnectRow {
    const char* name;
    std::string scenario;
    int receiveBuffer;    // 0: the system's
    bool leaveDataUnread; // closes with data unread (the close resets the connection)
};

void PrintTo(const ReconnectRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimReconnect : public ::testing::TestWithParam<ReconnectRow> {};

TEST_P(BoardSimReconnect, ClientThatClosesAndComesBackAtOnceIsServed) {
    const ReconnectRow& row = GetParam();
    SimProcess sim(row.scenario, {"--burst"});
    ASSERT_NE(sim.port(), 0);
    for (int round = 0; round < 10; ++round) {
        {
            BoardSimClient client(sim.port(), row.receiveBuffer);
            ASSERT_TRUE(client.readUntil([&] { return !client.data().empty(); }, 3000))
                << "round " << round << ": " << client.received();
            if (row.leaveDataUnread) {
                ASSERT_TRUE(waitUntil([&] { return client.dataWaiting(); }, 3000));
            }
        }
        BoardSimClient again(sim.port());
        ASSERT_TRUE(again.readUntil([&] { return !again.data().empty(); }, 3000))
            << "round " << round << ": " << again.received();
        EXPECT_EQ(again.received().find(kBusy), std::string::npos) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Closes, BoardSimReconnect,
    ::testing::Values(ReconnectRow{"WithDataUnread", "pause 5\n08 50 00\n", 0, true},
                      ReconnectRow{"WithTheSimulatorsBacklogFull", floodScenario(), 4096, true},
                      ReconnectRow{"AfterReadingAll", "pause 300\n08 50 00\n", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SecondClientRow {
    const char* name;
    QStringList arguments;
    bool replaces; // the second client takes the board from the first
};

void PrintTo(const SecondClientRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimSecondClient : public ::testing::TestWithParam<SecondClientRow> {};

TEST_P(BoardSimSecondClient, IsTurnedAwayOrReplacesTheFirst) {
    const SecondClientRow& row = GetParam();
    SimProcess sim("pause 20\n08 50 00\n", row.arguments);
    ASSERT_NE(sim.port(), 0);
    BoardSimClient first(sim.port());
    ASSERT_TRUE(first.readUntil([&] { return !first.data().empty(); }, 3000));
    BoardSimClient second(sim.port());
    BoardSimClient& served = row.replaces ? second : first;
    BoardSimClient& closed = row.replaces ? first : second;
    EXPECT_TRUE(closed.endedWithin(3000));
    const std::size_t before = served.data().size();
    EXPECT_TRUE(served.readUntil([&] { return served.data().size() >= before + 16; }, 3000));
    EXPECT_FALSE(served.endedWithin(100));
    EXPECT_EQ(second.received().find(kBusy) == std::string::npos, row.replaces)
        << second.received();
    const auto told = [&] {
        return sim.errors().find("replaced by a new client") != std::string::npos;
    };
    EXPECT_EQ(waitUntil(told, row.replaces ? 3000 : 100), row.replaces) << sim.errors();
    // Whoever runs the simulator is told of a client turned away, too.
    const auto turnedAway = [&] {
        return sim.errors().find("turned away: busy, one client at a time") != std::string::npos;
    };
    EXPECT_EQ(waitUntil(turnedAway, row.replaces ? 100 : 3000), !row.replaces) << sim.errors();
}

INSTANTIATE_TEST_SUITE_P(
    Options, BoardSimSecondClient,
    ::testing::Values(SecondClientRow{"TurnedAwayByDefault", {}, false},
                      SecondClientRow{"ReplacesTheFirstWithKickOld", {"--kick-old"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct IdleRow {
    const char* name;
    bool clientSends; // a modem-state query every 100 ms
    bool closed;
};

void PrintTo(const IdleRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimIdle : public ::testing::TestWithParam<IdleRow> {};

// The client reads every report: only what it sends counts.
TEST_P(BoardSimIdle, ClientThatSendsNothingIsClosedAfterTheLimit) {
    const IdleRow& row = GetParam();
    SimProcess sim("pause 20\n08 50 00\n", {"--idle-timeout", "2"});
    ASSERT_NE(sim.port(), 0);
    BoardSimClient client(sim.port());
    ASSERT_TRUE(client.connected());
    const std::string query = telnet::comPortCommand(comport::kNotifyModemstate, "");
    bool ended = false;
    // Well past the limit when closed; three limits long when kept.
    for (int i = 0; i < (row.closed ? 100 : 60) && !ended; ++i) {
        if (row.clientSends)
            client.send(query);
        ended = client.endedWithin(100);
    }
    EXPECT_EQ(ended, row.closed);
    EXPECT_FALSE(client.data().empty());
    const auto told = [&] {
        return sim.errors().find("client disconnected: idle for 2 s") != std::string::npos;
    };
    EXPECT_EQ(waitUntil(told, row.closed ? 3000 : 100), row.closed) << sim.errors();
}

INSTANTIATE_TEST_SUITE_P(Clients, BoardSimIdle,
                         ::testing::Values(IdleRow{"SilentIsClosed", false, true},
                                           IdleRow{"SendingIsKept", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reports typed faster than the line sends them wait, up to the backlog; the rest is dropped.
TEST(BoardSimTyped, ReportsTypedFasterThanTheLineAreBoundedAndKeepTheirOrder) {
    SimProcess sim("pause 60000\n08 50 00\n");
    ASSERT_NE(sim.port(), 0);
    BoardSimClient client(sim.port());
    ASSERT_TRUE(client.readUntil([&] { return !client.received().empty(); }, 3000));
    // Twice the backlog, far more than the line sends in the test's time.
    std::string typed;
    std::string sent;
    for (int i = 0; sent.size() < 2 * ReportLine::kBacklogLimit; ++i) {
        const std::string report = "30 " + std::to_string(10000 + i) + std::string(56, 'F');
        typed += report + "\n";
        sent += report;
    }
    sim.type(typed);
    ASSERT_TRUE(
        waitUntil([&] { return sim.errors().find(kDropNotice) != std::string::npos; }, 10000))
        << sim.errors();
    client.readUntil([] { return false; }, 300);
    EXPECT_EQ(occurrences(sim.errors(), kDropNotice), 1u) << sim.errors();
    ASSERT_FALSE(client.data().empty());
    EXPECT_EQ(sent.substr(0, client.data().size()), client.data());
}

struct FrameRow {
    const char* name;
    std::size_t sent; // bytes written while CTS is high
    bool cut;
};

void PrintTo(const FrameRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimFrame : public ::testing::TestWithParam<FrameRow> {
protected:
    // Raises DTR and waits for CTS to follow; false when it did not.
    bool raiseDtr() {
        const std::size_t before = client.modemStates().size();
        client.send(telnet::comPortCommand(comport::kSetControl, comport::kControlDtrOn));
        return client.readUntil(
            [&] {
                return client.modemStates().size() > before &&
                       client.modemStates().back() ==
                           (comport::kModemCts | comport::kModemCtsDelta);
            },
            3000);
    }

    // Sends `bytes` as the socket takes them, bounded in time.
    bool sendAll(const std::string& bytes) {
        constexpr std::size_t kPiece = 1024;
        std::size_t at = 0;
        for (int tries = 0; at < bytes.size() && tries < 5000; ++tries) {
            if (client.send(std::string_view(bytes).substr(at, kPiece)))
                at += std::min(kPiece, bytes.size() - at);
            else
                client.readOnce(1);
        }
        return at == bytes.size();
    }

    SimProcess sim{"pause 60000\n08 50 00\n"};
    BoardSimClient client{sim.port()};
};

// A client that writes without end while CTS is high made the frame grow without bound.
TEST_P(BoardSimFrame, FrameIsCutAtTheLimitAndTheNextStartsEmpty) {
    const FrameRow& row = GetParam();
    ASSERT_NE(sim.port(), 0);
    ASSERT_TRUE(client.send(telnet::negotiation(telnet::kWill, telnet::kOptionComPort)));
    ASSERT_TRUE(raiseDtr());
    ASSERT_TRUE(sendAll(std::string(row.sent, 'A')));
    client.send(telnet::comPortCommand(comport::kSetControl, comport::kControlDtrOff));
    const std::size_t taken = std::min(row.sent, BoardServer::kFrameLimit);
    EXPECT_TRUE(sim.waitForOutput("frame " + hexBytes(std::string(taken, 'A')) + "\n", 5000))
        << sim.output().size() << " characters of output";
    EXPECT_EQ(occurrences(sim.errors(), "a frame longer than"), row.cut ? 1u : 0u) << sim.errors();

    // The next frame is taken whole.
    ASSERT_TRUE(raiseDtr());
    client.send("\x10\x20");
    client.send(telnet::comPortCommand(comport::kSetControl, comport::kControlDtrOff));
    EXPECT_TRUE(sim.waitForOutput("frame 10 20\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, BoardSimFrame,
    ::testing::Values(FrameRow{"AtTheLimitWhole", BoardServer::kFrameLimit, false},
                      FrameRow{"LongerCutOnce", 256 * BoardServer::kFrameLimit, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScenarioFileRow {
    const char* name;
    /// Makes the file in `folder` and gives its path.
    std::function<std::string(const QString& folder)> make;
    const char* reason;
};

void PrintTo(const ScenarioFileRow& row, std::ostream* os) {
    *os << row.name;
}

class BoardSimScenarioFile : public ::testing::TestWithParam<ScenarioFileRow> {};

// /dev/zero was read without limit (1.06 GB in 0.74 s, then std::bad_alloc), a FIFO with no
// writer held the simulator before it listened. Now anything but a regular file of at most
// 16 MiB is refused at once, with its reason and status 2.
TEST_P(BoardSimScenarioFile, IsRefusedAtOnceWithItsReason) {
    const ScenarioFileRow& row = GetParam();
    QTemporaryDir dir;
    const std::string path = row.make(dir.path());
    QProcess sim;
    sim.start(KORVEX_BOARD_SIM,
              {"--listen", "127.0.0.1:0", "--scenario", QString::fromStdString(path)});
    ASSERT_TRUE(sim.waitForStarted(10000));
    const bool ended = sim.waitForFinished(5000);
    if (!ended) {
        sim.kill();
        sim.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running";
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 2);
    const std::string errors = sim.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("korvex-board-sim: cannot read " + path + ": " + row.reason),
              std::string::npos)
        << errors;
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "it listened";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoardSimScenarioFile,
    ::testing::Values(
        ScenarioFileRow{"DevZero", [](const QString&) { return std::string("/dev/zero"); },
                        "not a regular file"},
        ScenarioFileRow{"FifoWithoutAWriter",
                        [](const QString& folder) {
                            const std::string path = (folder + "/scenario.fifo").toStdString();
                            ::mkfifo(path.c_str(), 0600);
                            return path;
                        },
                        "not a regular file"},
        ScenarioFileRow{"Folder", [](const QString& folder) { return folder.toStdString(); },
                        "not a regular file"},
        ScenarioFileRow{"OneByteOver16MiB",
                        [](const QString& folder) {
                            const std::string path = (folder + "/large.txt").toStdString();
                            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
                            (void)::ftruncate(fd, 16 * 1024 * 1024 + 1);
                            ::close(fd);
                            return path;
                        },
                        "larger than 16 MiB"},
        ScenarioFileRow{
            "Missing",
            [](const QString& folder) { return (folder + "/missing.txt").toStdString(); },
            "No such file or directory (2)"}),
    [](const auto& info) { return std::string(info.param.name); });

// "pause 0" with --burst sent the next report as soon as the last (100 % of a core, and the
// client flooded). Now a pause is at least 1 ms then: a client that reads for a second gets at
// most about a report a millisecond, however fast the machine.
TEST(BoardSimBurst, PauseZeroSendsAtMostAReportAMillisecond) {
    SimProcess sim("pause 0\n08 50 00\n", {"--burst"});
    ASSERT_NE(sim.port(), 0);
    BoardSimClient client(sim.port());
    ASSERT_TRUE(client.connected());
    const auto start = std::chrono::steady_clock::now();
    bool open = true;
    while (open && std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        open = client.readOnce(20);
    EXPECT_TRUE(open) << sim.errors();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    const std::size_t reports = client.data().size() / 8;
    EXPECT_GT(reports, 0u);
    EXPECT_LE(reports, static_cast<std::size_t>(elapsedMs) + 50) << "in " << elapsedMs << " ms";
}

// A client that connects and closes in a loop: two stderr lines each (435k lines for 217k
// connections in 10 s). Now each line comes ten times as it is, then once a second with
// its count.
TEST(BoardSimConnections, LinesOfAConnectLoopComeOnceASecondWithTheirCount) {
    SimProcess sim("pause 0\n08 50 00\n");
    ASSERT_NE(sim.port(), 0);
    constexpr int kConnections = 300;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kConnections; ++i) {
        BoardSimClient client(sim.port());
        ASSERT_TRUE(client.connected()) << i;
        // Served, not turned away: the last one's close has been handled.
        ASSERT_TRUE(client.readUntil([&] { return !client.data().empty(); }, 3000)) << i;
    }
    const auto countOf = [&](const std::string& line) {
        std::size_t plain = 0;
        std::uint64_t counted = 0;
        std::istringstream errors(sim.errors());
        for (std::string text; std::getline(errors, text);) {
            if (text == line)
                ++plain;
            else if (text.starts_with(line + " (repeated "))
                counted += std::stoull([&] {
                    std::string digits;
                    for (const char c : text.substr(line.size()))
                        if (std::isdigit(static_cast<unsigned char>(c)))
                            digits += c;
                    return digits;
                }());
        }
        return std::pair{plain, counted};
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto [plain, counted] = countOf("client disconnected");
            return plain + counted >= static_cast<std::uint64_t>(kConnections);
        },
        10000))
        << sim.errors();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    for (const char* line : {"client connected from 127.0.0.1", "client disconnected"}) {
        const auto [plain, counted] = countOf(line);
        EXPECT_EQ(plain + counted, static_cast<std::uint64_t>(kConnections)) << line;
        EXPECT_LE(plain, 10u) << line;
    }
    const std::string errors = sim.errors();
    const auto lines = static_cast<std::size_t>(std::count(errors.begin(), errors.end(), '\n'));
    EXPECT_LE(lines, 20u + 2 * (static_cast<std::size_t>(seconds) + 2)) << errors;
}

} // namespace
} // namespace korvex
