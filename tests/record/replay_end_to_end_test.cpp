// A recording played back and recorded again: scenario -> korvex-record -> replay ->
// korvex-record, through the in-process replay (sim:FILE) and through korvex-board-sim.

#include "bus/recording_reader.h"
#include "serial/sim/board_driver.h"
#include "serial/sim/replay_file.h"
#include "tests/record/record_process.h"

#include <QEventLoop>
#include <QTimer>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace korvex::record {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::readFile;
using test::RecorderProcess;
using test::waitFor;

/// Reports the first recording holds before it is stopped.
constexpr std::size_t kReports = 10;

/// The reports of the recording at `path` (empty while it holds none).
std::vector<ReplayReport> reportsOf(const fs::path& path) {
    ParseResult<std::vector<ReplayReport>> reports = readRecording(readFile(path));
    return reports ? *reports : std::vector<ReplayReport>{};
}

/// korvex-board-sim on a free port of 127.0.0.1 with `arguments`.
class BoardSim : public ChildProcess {
public:
    explicit BoardSim(std::vector<std::string> arguments)
        : ChildProcess(KORVEX_BOARD_SIM, withListen(std::move(arguments))) {}

    /// rfc2217://127.0.0.1:PORT once it says where it listens; empty when it did not.
    std::string address() const {
        const std::string prefix = "listening on ";
        std::string text;
        if (!waitFor([&] {
                text = out();
                return text.find(prefix) != std::string::npos &&
                       text.find('\n') != std::string::npos;
            }))
            return {};
        const std::size_t start = text.find(prefix) + prefix.size();
        return "rfc2217://" + text.substr(start, text.find('\n', start) - start);
    }

private:
    static std::vector<std::string> withListen(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--listen", "127.0.0.1:0"});
        return arguments;
    }
};

/// Records `port` into the pcapng file `path` until it holds `count` reports, then stops
/// the recorder; the reports recorded.
std::vector<ReplayReport> record(const std::string& port, const fs::path& path, std::size_t count) {
    // A report gap well above a loaded machine's delays, well below the quiet between the
    // reports: a report held up in the middle is not split, and one stamped late does not
    // come so close to the next that the replay runs them together.
    RecorderProcess recorder(
        {"--port", port, "--pcap", path.string(), "--quiet", "--report-gap", "50"});
    const bool enough = waitFor([&] { return reportsOf(path).size() >= count; }, 30000);
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();
    EXPECT_TRUE(enough) << "recorded " << reportsOf(path).size() << " of " << count << "\n"
                        << recorder.err();
    return reportsOf(path);
}

void expectSameReports(const std::vector<ReplayReport>& played,
                       const std::vector<ReplayReport>& recorded) {
    ASSERT_EQ(recorded.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i)
        EXPECT_EQ(recorded[i].bytes, played[i].bytes) << "report " << i;
}

class ReplayEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        // Reports of several lengths, 250 to 400 ms apart, unevenly.
        std::ofstream scenario(file("scenario.txt"));
        const char* reports[] = {"08 50 00", "30 80 09", "08 0B", "30 06 09 0A"};
        for (std::size_t i = 0; i < 4; ++i)
            scenario << "pause " << 250 + 50 * ((i * 7) % 4) << "\n" << reports[i] << "\n";
    }
    fs::path file(const std::string& name) const {
        return fs::path(dir.path().toStdString()) / name;
    }

    /// The first recording: the scenario served by korvex-board-sim, recorded.
    std::vector<ReplayReport> recordScenario() {
        BoardSim sim({"--scenario", file("scenario.txt").string()});
        const std::string address = sim.address();
        EXPECT_FALSE(address.empty()) << sim.err();
        return record(address, file("first.pcapng"), kReports);
    }

    QTemporaryDir dir;
};

// The in-process replay (sim:FILE) puts each report on the simulated line at its offset in
// the recording: measured at the line, by the times the board makes each character due, which
// hold however late the timers run on a loaded machine. The recorder stamps each report with
// the arrival of its first character, which on the simulated line is the time it was due: the
// recording made of the replay holds the same reports, in order, at the same offsets.
TEST_F(ReplayEndToEndTest, TheInProcessReplayIsRecordedWithTheSameReportsAtTheirOffsets) {
    const std::vector<ReplayReport> first = recordScenario();
    ASSERT_GE(first.size(), kReports);

    BoardModel model(readReplayFile(file("first.pcapng").string(), 1.0), BoardModel::Repeat::Once);
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> line;
    std::chrono::steady_clock::time_point lastDue;
    QEventLoop loop;
    BoardDriver driver(model, BoardDriver::Pacing::Line,
                       {[&](std::string_view bytes, std::chrono::steady_clock::time_point due) {
                            // A report starts after a quiet longer than a character's time.
                            if (line.empty() || due - lastDue > 2ms)
                                line.push_back({std::string(bytes), due});
                            else
                                line.back().first += bytes;
                            lastDue = due;
                        },
                        {},
                        {},
                        [&] {
                            loop.quit();
                        }});
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    driver.start();
    loop.exec();
    ASSERT_EQ(line.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(line[i].first, first[i].bytes) << "report " << i;
        const auto offset = line[i].second - line[0].second;
        EXPECT_LE(std::chrono::abs(offset - first[i].offset), 2ms)
            << "report " << i << " due at " << offset.count() << " ns, recorded at "
            << first[i].offset.count() << " ns";
    }

    const std::vector<ReplayReport> again =
        record("sim:" + file("first.pcapng").string(), file("again.pcapng"), first.size());
    expectSameReports(first, again);
    for (std::size_t i = 0; i < std::min(first.size(), again.size()); ++i) {
        EXPECT_LE(std::chrono::abs(again[i].offset - first[i].offset), 2ms)
            << "report " << i << " recorded again at " << again[i].offset.count()
            << " ns, first at " << first[i].offset.count() << " ns";
    }
}

// Over RFC 2217 the board simulator plays the recording once to its client, then ends.
TEST_F(ReplayEndToEndTest, TheBoardSimulatorPlaysARecordingOnceAndEnds) {
    const std::vector<ReplayReport> first = recordScenario();
    ASSERT_GE(first.size(), kReports);
    BoardSim replay({"--replay", file("first.pcapng").string(), "--speed", "2"});
    const std::string address = replay.address();
    ASSERT_FALSE(address.empty()) << replay.err();
    const std::vector<ReplayReport> again = record(address, file("again.pcapng"), first.size());
    expectSameReports(first, again);
    EXPECT_EQ(replay.waitForExit(), 0) << replay.err();
    EXPECT_NE(replay.err().find("the recording has been played"), std::string::npos);
}

} // namespace
} // namespace korvex::record
