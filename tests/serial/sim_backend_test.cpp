/*
 * Runs the port control on simulated serial ports and checks what comes out of it: the frames the
 * board takes, the report chunks, the event-log lines and the errors of an open. Each test that
 * opens a port successfully sets its notification handler first, then opens the port and waits in
 * QTest::qWaitFor, which keeps the Qt event loop turning so that timed reports can arrive. The
 * SimPortTest cases hand in their own backend factory and scenario; the SimReplayTest cases give
 * PortControl only a file path.
 */
#include "bus/comm_event.h"
#include "bus/decoder.h"
#include "bus/port_link.h"
#include "bus/receive_path.h"
#include "bus/response_actions.h"
#include "bus/response_frames.h"
#include "serial/port_control.h"
#include "serial/sim/sim_backend.h"
#include "tests/support/manual_timer.h"
#include "tests/support/recording_sinks.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fstream>
#include <tuple>

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace std::chrono_literals;

class NoReceivePath : public ReceivePath {
public:
    void ProcessReceived() noexcept override {}
};

/// The port control on `sim`, with the backend kept in sight.
class SimPortTest : public testing::Test {
protected:
    void useScenario(Scenario scenario) { m_scenario = std::move(scenario); }

    // The lambda reads m_scenario when the port control calls it, so useScenario() has to come
    // before that. It also keeps `this`, so the fixture must outlive the control.
    PortControl::BackendFactory factory() {
        return [this](const PortAddress&) {
            auto made = std::make_unique<SimBackend>(m_scenario);
            backend = made.get();
            return made;
        };
    }

    Scenario m_scenario;
    // Not owned: the factory gives the backend away in a unique_ptr, and a later factory call
    // overwrites this pointer.
    SimBackend* backend = nullptr;
};

// One response action as data: the link method that starts it, the frame the board must then hold
// and the action whose log line is expected. The member pointer lets one test body serve each row.
struct ActionRow {
    const char* name;
    const ResponseAction* action;
    void (PortLink::*press)() noexcept;
    std::string_view frame;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const ActionRow& row, std::ostream* out) {
    *out << row.name;
}

class SimHandshakeTest : public SimPortTest, public testing::WithParamInterface<ActionRow> {};

TEST_P(SimHandshakeTest, BoardTakesExactlyTheFrameOfAResponseAction) {
    PortControl port(PortMap{SimPort{}, SimPort{}}, factory());
    test::RecordingLog log;
    NoReceivePath receive;
    // The test never touches this timer again; the expected events show a CTS change ahead of the
    // first send.
    test::ManualTimer ctsWait;
    PortLink link(port, log, receive, ctsWait);
    std::vector<std::int16_t> events;
    port.setOnComm([&] {
        // Noted before link.OnComm(), which acts on the port in its turn, so the list keeps the
        // order in which notifications began.
        events.push_back(port.commEvent());
        link.OnComm();
    });
    link.startupOpen();
    link.selectPort(1);

    (link.*GetParam().press)();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->model().frameCount() > 0; }, 2000));
    // The send notification lowers DTR, the board drops CTS, and that CTS change writes the
    // frame again while CTS is low: the board must not take it.
    QTest::qWait(100);
    // Exactly one after the extra 100 ms: the wait gives a wrongly accepted second frame time to
    // show up.
    ASSERT_EQ(backend->model().frameCount(), 1u);
    EXPECT_EQ(backend->model().lastFrame(), GetParam().frame);
    EXPECT_FALSE(backend->model().dtr());
    EXPECT_FALSE(backend->model().cts());
    // The write at CTS low still leaves the PC: a second send notification.
    EXPECT_EQ(events, (std::vector<std::int16_t>{CommEvent::kCtsChange, CommEvent::kSend,
                                                 CommEvent::kCtsChange, CommEvent::kSend}));
    // One log line although the frame was written twice: the repeat is not logged.
    EXPECT_EQ(log.lines, std::vector<std::string>{std::string(GetParam().action->logLine)});
}

const ActionRow kActionRows[] = {
    {"JustReset", &kJustResetAction, &PortLink::sendJustReset, kJustResetFrame},
    {"SetupReply", &kSetupReplyAction, &PortLink::respondToSetup, kSetupReplyFrame},
    {"PeripheralId", &kPeripheralIdAction, &PortLink::respondToRequestId, kPeripheralIdFrame},
};

INSTANTIATE_TEST_SUITE_P(Rows, SimHandshakeTest, testing::ValuesIn(kActionRows),
                         [](const testing::TestParamInfo<ActionRow>& info) {
                             // This becomes part of the test's name, so row names must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(SimPortTest, ScenarioReportsArriveAsSeparateChunksInALoop) {
    useScenario({{50ms, "08 50 00"}, {50ms, "30 03"}, {50ms, "08 0A"}});
    PortControl port(PortMap{SimPort{}, SimPort{}}, factory());
    std::vector<std::string> chunks;
    port.setOnComm([&] {
        if (port.commEvent() == CommEvent::kReceive)
            chunks.push_back(port.input());
    });
    port.setPortOpen(true);
    // Three steps and four chunks: the fourth can only come from the scenario starting again. Four
    // steps of 50 ms are about 200 ms, far below the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.size() >= 4; }, 3000));
    EXPECT_EQ(std::vector<std::string>(chunks.begin(), chunks.begin() + 4),
              (std::vector<std::string>{"08 50 00", "30 03", "08 0A", "08 50 00"}));
}

TEST_F(SimPortTest, TheDecoderExplainsTheReportsItKnowsAndLogsTheOthersRaw) {
    useScenario({{50ms, "08 50 00"}, {50ms, "08 50 05"}, {50ms, "30 03"}});
    PortControl port(PortMap{SimPort{}, SimPort{}}, factory());
    test::RecordingLog log;
    test::RecordingDebuggingValues values;
    // Built before the link because it is the link's receive path.
    Decoder decoder(port, log, values);
    test::ManualTimer ctsWait;
    PortLink link(port, log, decoder, ctsWait);
    port.setOnComm([&] { link.OnComm(); });
    link.startupOpen();
    // The known reports give two lines each, the raw line and its message, and 08 50 05 gives one:
    // 2 + 1 + 2 = 5. Later lines come from the next round and are left out of the comparison.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines.size() >= 5; }, 3000));
    EXPECT_EQ(std::vector<std::string>(log.lines.begin(), log.lines.begin() + 5),
              (std::vector<std::string>{"08 50 00", "Received a Nickel, Warning Nickel Tube Low",
                                        "08 50 05", "30 03", "Validator Busy - Code (30 03)"}));
}

TEST_F(SimPortTest, ClosingStopsTheReportsAndReopeningStartsOver) {
    useScenario({{50ms, "08 50 00"}, {50ms, "30 03"}});
    PortControl port(PortMap{SimPort{}, SimPort{}}, factory());
    std::vector<std::string> chunks;
    port.setOnComm([&] {
        if (port.commEvent() == CommEvent::kReceive)
            chunks.push_back(port.input());
    });
    port.setPortOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chunks.empty(); }, 2000));
    port.setPortOpen(false);
    // Counted after the close, then compared 100 ms later, time enough for two more 50 ms steps if
    // the board were still running.
    const std::size_t seen = chunks.size();
    QTest::qWait(100);
    EXPECT_EQ(chunks.size(), seen);
    chunks.clear();
    port.setPortOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chunks.empty(); }, 2000));
    // With only the first report seen before the close, a board that resumed would send 30 03
    // here.
    EXPECT_EQ(chunks[0], "08 50 00");
}

/// A file of the test's own, removed with it.
class RecordingFile {
public:
    explicit RecordingFile(const std::string& text) {
        m_dir.setAutoRemove(true);
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before anyone opens the path.
        std::ofstream(path()) << text;
    }
    std::string path() const { return m_dir.filePath("recording").toStdString(); }

private:
    QTemporaryDir m_dir;
};

// sim:FILE plays the recording once, each report whole and in order, then stays quiet;
// reopening plays it again from its start.
TEST(SimReplayTest, PlaysTheRecordingOnceAndAgainAfterAReopen) {
    // The second line is a decoder message, not a report, so three recorded lines must give only
    // two chunks.
    const RecordingFile recording(
        "2026-12-22T14:05:01.100 08 50 00\n"
        "2026-12-22T14:05:01.100 Received a Nickel, Warning Nickel Tube Low\n"
        "2026-12-22T14:05:01.160 30 03\n");
    PortControl port(PortMap{SimPort{recording.path()}, SimPort{}});
    std::vector<std::string> chunks;
    // Every report waiting, as the recorder takes them.
    port.setOnComm([&] {
        if (port.commEvent() != CommEvent::kReceive)
            return;
        // One notification can stand for several waiting reports, so input is taken until it comes
        // back empty.
        for (std::string report; port.isOpen() && !(report = port.input()).empty();)
            chunks.push_back(report);
    });
    port.setPortOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.size() >= 2; }, 5000));
    // Longer than the 60 ms between the recorded reports, so a replay that looped would likely add
    // a third chunk.
    QTest::qWait(200);
    EXPECT_EQ(chunks, (std::vector<std::string>{"08 50 00", "30 03"}));
    port.setPortOpen(false);
    port.setPortOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.size() >= 3; }, 5000));
    // The chunks were not cleared, so index 2 is the first report of the second play.
    EXPECT_EQ(chunks[2], "08 50 00");
}

TEST(SimReplayTest, AnOpenFailsWhenTheRecordingCannotBeReadOrIsNone) {
    const RecordingFile notOne("not a recording\n");
    for (const auto& [path, number, part] :
         {std::tuple{std::string("/nonexistent-korvex/recording"), ENOENT, "No such file"},
          std::tuple{notOne.path(), EINVAL, "not a recording to play: line 1"}}) {
        PortControl port(PortMap{SimPort{path}, SimPort{}});
        try {
            port.setPortOpen(true);
            // Records the failure without leaving the loop, so the other path is still tried.
            ADD_FAILURE() << path << " opened";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), number) << path;
            EXPECT_NE(failure.description().find(part), std::string::npos) << failure.description();
        }
        EXPECT_FALSE(port.isOpen());
    }
}

} // namespace
} // namespace korvex
