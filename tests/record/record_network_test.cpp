// korvex-record against korvex-board-sim over loopback RFC 2217.

#include "tests/record/record_process.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvex::record {
namespace {

namespace fs = std::filesystem;
using test::captureLines;
using test::ChildProcess;
using test::fixedMessage;
using test::occurrences;
using test::readFile;
using test::RecorderProcess;
using test::waitFor;

/// korvex-board-sim serving `scenario` on 127.0.0.1 (`port` 0 picks a free one).
class BoardSim : public ChildProcess {
public:
    BoardSim(const fs::path& scenario, int port)
        : ChildProcess(KORVEX_BOARD_SIM, {"--listen", "127.0.0.1:" + std::to_string(port),
                                          "--scenario", scenario.string()}) {}

    /// The TCP port it listens on; 0 when it did not say in time.
    int port() const {
        const std::string prefix = "listening on 127.0.0.1:";
        std::string out;
        // Waits for the line end as well as the prefix: output can arrive in pieces, and a line
        // cut after its first digits would parse as a wrong port, such as 40 for 40123.
        if (!waitFor([&] {
                out = this->out();
                return out.find(prefix) != std::string::npos && out.find('\n') != std::string::npos;
            }))
            return 0;
        return std::stoi(out.substr(out.find(prefix) + prefix.size()));
    }
};

// One report as hex text, the form used both in the scenario file and in the event's `raw`, with
// the item kinds expected for it in order, repeats included.
struct ScenarioReport {
    std::string report;
    std::vector<std::string> itemKinds;
};

// The report texts must stay distinct, because the first recorded one tells the test where in the
// loop recording began.
const std::vector<ScenarioReport> kScenario = {
    {"08 50 00", {"coin_deposited"}}, {"30 80 09", {"bill", "validator_status"}},
    {"08 0B", {"changer_status"}},    {"30 06 09", {"validator_status", "validator_status"}},
    {"08 52 06", {"coin_deposited"}}, {"30 03", {"validator_status"}},
};

class RecordNetworkTest : public testing::Test {
protected:
    // Runs before each test body, so the scenario is written and closed before a simulator opens
    // it.
    void SetUp() override {
        std::ofstream scenario(file("scenario.txt"));
        scenario << "# what the board sends, in a loop\n";
        for (std::size_t i = 0; i < kScenario.size(); ++i)
            scenario << "pause " << 60 + 30 * (i % 3) << "\n" << kScenario[i].report << "\n";
    }
    fs::path file(const std::string& name) const {
        return fs::path(dir.path().toStdString()) / name;
    }

    // Removes the scenario and capture files when the fixture is destroyed, which is after the
    // processes declared in the test body are gone.
    QTemporaryDir dir;
};

// A line that is not a whole JSON object becomes an empty object and still counts, so a
// half-written last line can meet a count one early. Comparing contents therefore needs text read
// after the recorder has exited.
std::vector<QJsonObject> jsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return objects;
}

// The capture file and the JSON Lines on stdout hold the scenario's reports, whole, in the
// scenario's order, with the fixed explanations and the standard items.
TEST_F(RecordNetworkTest, EndToEndAgainstTheBoardSimulatorWithAScenario) {
    BoardSim sim(file("scenario.txt"), 0);
    const int port = sim.port();
    ASSERT_NE(port, 0) << sim.err();
    RecorderProcess recorder({"--port", "rfc2217://127.0.0.1:" + std::to_string(port), "--log-file",
                              file("capture.log").string(), "--events", "-"});
    // Twelve events, two full rounds, so the wrap from the last report to the first is covered
    // wherever recording starts.
    const std::size_t wanted = 2 * kScenario.size();
    ASSERT_TRUE(waitFor([&] { return jsonLines(recorder.out()).size() >= wanted; }))
        << recorder.out() << recorder.err();
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();

    // A report still arriving at the stop is written as it is: only the ones waited for count.
    std::vector<QJsonObject> events = jsonLines(recorder.out());
    ASSERT_GE(events.size(), wanted);
    events.resize(wanted);
    // The simulator starts its loop when the client connects; take its place from the first.
    std::size_t at = 0;
    // If the first event is 08 0B, `at` becomes 2, and event 4 is then expected to be report (2 +
    // 4) % 6 = 0, which is 08 50 00.
    while (at < kScenario.size() &&
           kScenario[at].report != events[0].value("raw").toString().toStdString())
        ++at;
    ASSERT_LT(at, kScenario.size()) << "not a scenario report";

    std::vector<std::string> expectedCapture;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ScenarioReport& expected = kScenario[(at + i) % kScenario.size()];
        const QJsonObject& event = events[i];
        EXPECT_EQ(event.value("raw").toString().toStdString(), expected.report) << i;
        EXPECT_EQ(event.value("port").toInt(), 1);
        const std::string_view message = fixedMessage(expected.report);
        // An empty fixed message means that the report has no explanation: the event carries null,
        // and the capture gets one line instead of two.
        if (message.empty())
            EXPECT_TRUE(event.value("message").isNull()) << expected.report;
        else
            EXPECT_EQ(event.value("message").toString().toStdString(), message);
        std::vector<std::string> kinds;
        for (const auto& item : event.value("items").toArray())
            kinds.push_back(item.toObject().value("kind").toString().toStdString());
        EXPECT_EQ(kinds, expected.itemKinds) << expected.report;
        expectedCapture.push_back(expected.report);
        if (!message.empty())
            expectedCapture.emplace_back(message);
    }
    // With a single port the expected lines carry no [1] tag. Only the start of the capture is
    // compared, since recording may run on past the twelfth report.
    std::vector<std::string> captured = captureLines(readFile(file("capture.log")));
    ASSERT_GE(captured.size(), expectedCapture.size());
    captured.resize(expectedCapture.size());
    EXPECT_EQ(captured, expectedCapture);
    EXPECT_EQ(sim.out().find("frame"), std::string::npos) << "the recorder sent nothing";
}

TEST_F(RecordNetworkTest, ServerStoppedAndStartedAgainOtherPortUnaffected) {
    // Held by pointer so that the server can be ended and replaced in mid-test while the recorder
    // keeps running.
    auto sim = std::make_unique<BoardSim>(file("scenario.txt"), 0);
    const int port = sim->port();
    ASSERT_NE(port, 0) << sim->err();
    const std::string address = "rfc2217://127.0.0.1:" + std::to_string(port);
    korvex::test::Pty board;
    RecorderProcess recorder({"--port", address, "--port", board.path(), "--log-file",
                              file("capture.log").string(), "--quiet"});
    // Counts lines, not reports: an explanation line carries the port's tag too. The file is read
    // anew on each call, which lets waitFor poll it.
    const auto reportsOf = [&](const std::string& tag) {
        std::size_t count = 0;
        for (const std::string& line : captureLines(readFile(file("capture.log"))))
            count += line.starts_with(tag) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return reportsOf("[1] ") >= 3; })) << recorder.err();

    sim.reset();
    ASSERT_TRUE(waitFor([&] { return recorder.err().find(" lost: ") != std::string::npos; }))
        << recorder.err();
    // Counted after the loss was reported, so the three further lines awaited below must come from
    // the restarted server.
    const std::size_t beforeReturn = reportsOf("[1] ");
    writePaced(board, "08 50 00", std::chrono::milliseconds(200));
    writePaced(board, "30 80 09", std::chrono::milliseconds(200));
    // Two reports, each followed by its explanation, make four lines.
    ASSERT_TRUE(waitFor([&] { return reportsOf("[2] ") == 4; })) << "port 2 records meanwhile";

    // The recorder keeps the address from its command line, so the server has to return on the
    // same port.
    sim = std::make_unique<BoardSim>(file("scenario.txt"), port);
    ASSERT_EQ(sim->port(), port) << sim->err();
    ASSERT_TRUE(waitFor([&] { return recorder.err().find("is back") != std::string::npos; }))
        << recorder.err();
    ASSERT_TRUE(waitFor([&] { return reportsOf("[1] ") >= beforeReturn + 3; }));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();

    const std::string err = recorder.err();
    // One line for the loss and one for the return: repeated attempts during the outage must not
    // add more.
    EXPECT_EQ(occurrences(err, "port 1 (" + address + ") lost: "), 1u) << err;
    EXPECT_EQ(occurrences(err, "port 1 (" + address + ") is back"), 1u) << err;
    EXPECT_EQ(occurrences(err, "port 2"), 1u) << "only in the start line: " << err;
}

} // namespace
} // namespace korvex::record
