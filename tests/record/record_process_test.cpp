// korvex-record as a program: pseudo-terminals fed at the line's pace, signals, lost ports,
// files that cannot be written, rotation.

#include "bus/recording_reader.h"
#include "tests/record/record_process.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace korvex::record {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvex::test::Pty;
using korvex::test::writePaced;
using test::captureLines;
using test::expectedLines;
using test::fixedMessage;
using test::kReports;
using test::occurrences;
using test::readFile;
using test::RecorderProcess;
using test::waitFor;

/// The lines of `lines` tagged "[port] ", tag taken off.
std::vector<std::string> linesOfPort(const std::vector<std::string>& lines, int port) {
    // The closing bracket and blank belong to the tag, so port 1 does not also take the lines of a
    // port 10. The order of the lines is kept, which the order checks of the tests rest on.
    const std::string tag = "[" + std::to_string(port) + "] ";
    std::vector<std::string> own;
    for (const std::string& line : lines)
        if (line.starts_with(tag))
            own.push_back(line.substr(tag.size()));
    return own;
}

// Parses each line as a document of its own. A bad line fails the test but still adds an (empty)
// object, so the size of the result stays the number of lines and indexes keep matching the
// reports fed.
std::vector<QJsonObject> jsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        objects.push_back(document.object());
    }
    return objects;
}

/// Checks one events-file object against the report it stands for.
void expectEvent(const QJsonObject& event, const std::string& report, int port) {
    EXPECT_EQ(event.value("raw").toString().toStdString(), report);
    EXPECT_EQ(event.value("port").toInt(), port) << report;
    EXPECT_EQ(event.value("direction").toString(), "received") << report;
    const std::string_view message = fixedMessage(report);
    // A report without a fixed message must carry a JSON null here or no value at all; an empty
    // string would fail.
    if (message.empty())
        EXPECT_TRUE(event.value("message").isNull()) << report;
    else
        EXPECT_EQ(event.value("message").toString().toStdString(), message) << report;
    const std::string device = event.value("device").toString().toStdString();
    // The first byte of the report decides the device: "08 50 00" must say changer, "30 03"
    // validator and "10 00" cashless1.
    const std::string expectedDevice = report.starts_with("08")   ? "changer"
                                       : report.starts_with("30") ? "validator"
                                       : report.starts_with("10") ? "cashless1"
                                                                  : "unknown";
    EXPECT_EQ(device, expectedDevice) << report;
    // Date, "T" and time down to milliseconds, 23 characters; the anchors rule out a zone suffix
    // or further digits.
    EXPECT_TRUE(event.value("time").toString().contains(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")))
        << report;
    EXPECT_FALSE(event.value("items").toArray().isEmpty()) << report;
}

// Gives each test a temporary folder of its own. It is not the recorder's working folder, where
// its stdout and stderr files lie, so a listing of this one shows just what the test and the
// recorder's file options put there. For the same reason the tests pass full paths.
class RecordProcessTest : public testing::Test {
protected:
    fs::path file(const std::string& name) const {
        return fs::path(dir.path().toStdString()) / name;
    }
    std::string path(const std::string& name) const { return file(name).string(); }

    // Waits for the start line on stderr. A report fed sooner could reach a pseudo-terminal that
    // the recorder has not opened yet. False after the 15 s of waitFor, and the callers then show
    // stderr.
    static bool started(const RecorderProcess& recorder) {
        return waitFor([&] { return recorder.err().find("recording ") != std::string::npos; });
    }

    QTemporaryDir dir;
};

TEST_F(RecordProcessTest, ReportsAtTheLinesPaceRecordedWholeInOrderWithExplanations) {
    // Declared before the recorder and so destroyed after it: the recorder does not see its port
    // vanish when the test ends.
    Pty board;
    RecorderProcess recorder({"--port", board.path(), "--log-file", path("capture.log"), "--events",
                              path("events.jsonl")});
    ASSERT_TRUE(started(recorder)) << recorder.err();
    // The quiet after the reports runs through 40, 60, 80, 100 and 120 ms and then starts again at
    // 40, so the split into reports is tried with different pauses.
    for (std::size_t i = 0; i < kReports.size(); ++i)
        writePaced(board, kReports[i], std::chrono::milliseconds(40 + 20 * (i % 5)));

    const std::vector<std::string> expected = expectedLines(kReports);
    // The wait ends at the expected number of lines or more; whether they are the right ones, with
    // none too many, is compared after the exit, when the file no longer changes.
    ASSERT_TRUE(waitFor([&] {
        return captureLines(readFile(file("capture.log"))).size() >= expected.size();
    })) << readFile(file("capture.log"));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();

    EXPECT_EQ(captureLines(readFile(file("capture.log"))), expected);
    const std::vector<QJsonObject> events = jsonLines(readFile(file("events.jsonl")));
    // One event per report, explanations not counted. It has to be an ASSERT, because the loop
    // below indexes events by report.
    ASSERT_EQ(events.size(), kReports.size());
    for (std::size_t i = 0; i < kReports.size(); ++i)
        expectEvent(events[i], kReports[i], 1);

    // One human line per report, with its raw text and the standard explanation.
    const std::string out = recorder.out();
    std::istringstream lines(out);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(count, kReports.size()) << out;
        // The two blanks after the report mark its end, so a longer report that merely begins with
        // the same bytes does not match.
        EXPECT_NE(line.find(" port 1  " + kReports[count] + "  "), std::string::npos) << line;
        ++count;
    }
    EXPECT_EQ(count, kReports.size()) << out;
    // One line break means one line: a lost port or a failed write would have added another.
    EXPECT_EQ(occurrences(recorder.err(), "\n"), 1u) << "only the start line: " << recorder.err();
}

// Feeds three ports at once from three threads and checks the shared files twice: sorted by port,
// each port's reports must be complete and in order, while across ports they must be mixed.
TEST_F(RecordProcessTest, SeveralPortsInterleavedByTimeEachInItsOwnOrder) {
    constexpr int kPorts = 3;
    std::vector<std::unique_ptr<Pty>> boards;
    std::vector<std::string> arguments;
    for (int i = 0; i < kPorts; ++i) {
        boards.push_back(std::make_unique<Pty>());
        // The recorder numbers its ports from 1 in the order of the --port arguments, so boards[p]
        // is port p + 1 in the tags and events below.
        arguments.insert(arguments.end(), {"--port", boards.back()->path()});
    }
    arguments.insert(arguments.end(), {"--log-file", path("capture.log"), "--events",
                                       path("events.jsonl"), "--quiet"});
    RecorderProcess recorder(arguments);
    ASSERT_TRUE(started(recorder)) << recorder.err();

    std::vector<std::vector<std::string>> fed(kPorts);
    // Each port gets eight different reports in an order of its own: port 1 takes entries 0, 1, 2
    // and so on, port 2 takes 1, 3, 5, 7, 9, 0, 2, 4, and port 3 takes 2, 5, 8, 0, 3, 6, 9, 1. As
    // none repeats within a port, a swap or a report under the wrong port shows up in the
    // comparison.
    for (int p = 0; p < kPorts; ++p)
        for (std::size_t i = 0; i < 8; ++i)
            fed[p].push_back(kReports[(i * (p + 1) + p) % kReports.size()]);
    std::vector<std::thread> feeders;
    // p is captured by value, since the loop changes it while the threads run. The threads share
    // fed for reading only, and each writes to its own pseudo-terminal, so no lock is needed. The
    // pauses of 35, 50 and 65 ms let the ports drift against each other.
    for (int p = 0; p < kPorts; ++p)
        feeders.emplace_back([&, p] {
            for (const std::string& report : fed[p])
                writePaced(*boards[p], report, std::chrono::milliseconds(35 + 15 * p));
        });
    for (std::thread& feeder : feeders)
        feeder.join();

    // The capture file holds the lines of all three ports, so the wait needs their sum,
    // explanations included.
    std::size_t expectedCount = 0;
    for (int p = 0; p < kPorts; ++p)
        expectedCount += expectedLines(fed[p]).size();
    ASSERT_TRUE(waitFor([&] {
        return captureLines(readFile(file("capture.log"))).size() >= expectedCount;
    })) << readFile(file("capture.log"));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();
    EXPECT_EQ(recorder.out(), "") << "--quiet";

    const std::string capture = readFile(file("capture.log"));
    const std::vector<std::string> lines = captureLines(capture);
    EXPECT_EQ(lines.size(), expectedCount);
    for (int p = 0; p < kPorts; ++p)
        EXPECT_EQ(linesOfPort(lines, p + 1), expectedLines(fed[p])) << "port " << p + 1;

    // One file, each report as it completed, stamped with its arrival: the ports' reports
    // interleave, and each port's stamps keep its order.
    std::vector<std::vector<std::string>> stamps(kPorts);
    std::istringstream in(capture);
    // A line is a stamp of 23 characters, one blank, then the port's tag at position 24. Every
    // line has already been through captureLines above.
    for (std::string line; std::getline(in, line);)
        for (int p = 0; p < kPorts; ++p)
            if (line.substr(24).starts_with("[" + std::to_string(p + 1) + "] "))
                stamps[p].push_back(line.substr(0, 23));
    // The stamps have a fixed width with the largest unit first, so comparing them as text
    // compares the times. Equal stamps pass, as two lines may share a millisecond.
    for (int p = 0; p < kPorts; ++p)
        EXPECT_TRUE(std::is_sorted(stamps[p].begin(), stamps[p].end())) << "port " << p + 1;
    // Were the file written port after port, the first six lines would all be port 1's and the
    // filter would return all six.
    EXPECT_NE(linesOfPort({lines.begin(), lines.begin() + 6}, 1).size(), 6u)
        << "the first lines are not all of port 1";

    const std::vector<QJsonObject> events = jsonLines(readFile(file("events.jsonl")));
    std::vector<std::vector<std::string>> eventReports(kPorts);
    for (const QJsonObject& event : events) {
        const int port = event.value("port").toInt();
        // Guards the index port - 1 below; an event without a port reads as 0 and stops the test
        // here.
        ASSERT_TRUE(port >= 1 && port <= kPorts);
        eventReports[port - 1].push_back(event.value("raw").toString().toStdString());
    }
    for (int p = 0; p < kPorts; ++p)
        EXPECT_EQ(eventReports[p], fed[p]) << "port " << p + 1;
}

// A report is normally finished by quiet on the line. Here the signal comes before that quiet, and
// the characters received so far must still reach both files.
TEST_F(RecordProcessTest, SigtermDuringAReportWritesItFirstAndExits0) {
    Pty board;
    RecorderProcess recorder({"--port", board.path(), "--log-file", path("capture.log"), "--events",
                              path("events.jsonl"), "--report-gap", "200"});
    ASSERT_TRUE(started(recorder)) << recorder.err();
    // 300 ms of quiet is longer than the 200 ms gap, so this report is complete before the half
    // one begins.
    writePaced(board, "08 50 00", 300ms);
    ASSERT_TRUE(waitFor([&] { return !readFile(file("events.jsonl")).empty(); }));
    // Half a report, then the signal while the line is not yet quiet for the gap (the
    // recorder has had time to take the characters from the tty: 50 ms of the 200 ms gap).
    writePaced(board, "30 8", 0ms);
    std::this_thread::sleep_for(50ms);
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();
    // Three lines: the finished report, its explanation, and the characters "30 8" as they came,
    // with no explanation after them.
    EXPECT_EQ(
        captureLines(readFile(file("capture.log"))),
        (std::vector<std::string>{"08 50 00", std::string(fixedMessage("08 50 00")), "30 8"}));
    const std::vector<QJsonObject> events = jsonLines(readFile(file("events.jsonl")));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].value("raw").toString(), "30 8");
}

// Plays the part of a log rotation tool: move the files, send SIGHUP, and expect the recorder to
// go on in new files under the old names.
TEST_F(RecordProcessTest, SighupReopensTheFilesAfterTheyWereMovedAway) {
    Pty board;
    RecorderProcess recorder({"--port", board.path(), "--log-file", path("capture.log"), "--events",
                              path("events.jsonl"), "--quiet"});
    ASSERT_TRUE(started(recorder)) << recorder.err();
    writePaced(board, "08 50 00");
    writePaced(board, "30 80 09");
    // Both reports must be recorded before the move, otherwise the second could land on either
    // side of it.
    ASSERT_TRUE(waitFor([&] { return occurrences(readFile(file("events.jsonl")), "\n") == 2; }));
    // A rename does not disturb an open file: until it reopens, the recorder would go on writing
    // into what is now capture.log.1.
    fs::rename(file("capture.log"), file("capture.log.1"));
    fs::rename(file("events.jsonl"), file("events.jsonl.1"));
    recorder.signal(SIGHUP);
    // The old name existing again is the sign that the reopening has happened; reports fed before
    // it could still go to the moved file.
    ASSERT_TRUE(waitFor([&] { return fs::exists(file("capture.log")); }));
    writePaced(board, "08 0B");
    writePaced(board, "30 03");
    // This counts in the new file, which starts empty, so two lines are again the two reports just
    // fed.
    ASSERT_TRUE(waitFor([&] { return occurrences(readFile(file("events.jsonl")), "\n") == 2; }));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();

    // Old and new file together hold the four reports once each, split exactly at the signal.
    EXPECT_EQ(captureLines(readFile(file("capture.log.1"))),
              expectedLines({"08 50 00", "30 80 09"}));
    EXPECT_EQ(captureLines(readFile(file("capture.log"))), expectedLines({"08 0B", "30 03"}));
    EXPECT_EQ(jsonLines(readFile(file("events.jsonl.1"))).size(), 2u);
    EXPECT_EQ(jsonLines(readFile(file("events.jsonl"))).size(), 2u);
}

// Six reports in three stages: three to run into the failure, two while writing fails, one after
// there is room again. The file must end up with all six in order, so the first five have to be
// kept until they can be written.
TEST_F(RecordProcessTest, FullDiskThenRoomAgainLosesNothingWithinTheBound) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // /dev/full can be opened, but each write to it fails with "no space left". Behind a link it
    // looks to the recorder like its log file on a full disk.
    fs::create_symlink("/dev/full", file("capture.log"));
    Pty board;
    RecorderProcess recorder(
        {"--port", board.path(), "--log-file", path("capture.log"), "--quiet"});
    ASSERT_TRUE(started(recorder)) << recorder.err();
    const std::vector<std::string> reports(kReports.begin(), kReports.begin() + 6);
    for (std::size_t i = 0; i < 3; ++i)
        writePaced(board, reports[i]);
    ASSERT_TRUE(waitFor([&] { return recorder.err().find("cannot write") != std::string::npos; }))
        << recorder.err();
    for (std::size_t i = 3; i < 5; ++i)
        writePaced(board, reports[i]);
    // Removing the link leaves /dev/full itself open in the recorder, where writes go on failing.
    // Room comes only when the recorder opens the path anew and so creates an ordinary file.
    fs::remove(file("capture.log"));
    ASSERT_TRUE(waitFor([&] { return recorder.err().find(" again") != std::string::npos; }))
        << recorder.err();
    writePaced(board, reports[5]);
    // The sixth report alone would not do: the wait needs the lines of all six, the held ones too.
    ASSERT_TRUE(waitFor([&] {
        return captureLines(readFile(file("capture.log"))).size() >= expectedLines(reports).size();
    }));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();
    EXPECT_EQ(captureLines(readFile(file("capture.log"))), expectedLines(reports));
    const std::string err = recorder.err();
    // Said once although reports kept coming during the failure, so a long outage does not flood
    // stderr. 28 is the number of ENOSPC on Linux.
    EXPECT_EQ(
        occurrences(err, "cannot write " + path("capture.log") + ": No space left on device (28)"),
        1u)
        << err;
    EXPECT_EQ(occurrences(err, "writing " + path("capture.log") + " again"), 1u) << err;
}

// Rotation may come between two reports but not between a report and its explanation, and no line
// may be lost or doubled at the change of files.
TEST_F(RecordProcessTest, SizeRotationKeepsEachReportWithinOneFile) {
    Pty board;
    RecorderProcess recorder(
        {"--port", board.path(), "--log-file", path("capture.log"), "--rotate", "1K", "--quiet"});
    ASSERT_TRUE(started(recorder)) << recorder.err();
    std::vector<std::string> reports;
    // The eleven reports three times over and then the first seven again, enough text for several
    // files of 1K.
    for (int i = 0; i < 40; ++i)
        reports.push_back(kReports[static_cast<std::size_t>(i) % kReports.size()]);
    for (const std::string& report : reports)
        writePaced(board, report, 25ms);

    // Reads the whole folder afresh on each call, since files are added while the recorder runs.
    // Returns the names in order of writing and, at the same index, the lines of each file.
    const auto recorded = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file("")))
            names.push_back(entry.path().filename().string());
        // In the order they were written: by the time stamp of their first line (a second
        // file started within the same second has "-2" in its name, which sorts first).
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            return readFile(file(a)).substr(0, 23) < readFile(file(b)).substr(0, 23);
        });
        std::vector<std::vector<std::string>> files;
        for (const std::string& name : names)
            files.push_back(captureLines(readFile(file(name))));
        return std::make_pair(names, files);
    };
    const std::size_t expectedCount = expectedLines(reports).size();
    // Counts over all the files, as no single one holds the whole recording.
    ASSERT_TRUE(waitFor([&] {
        std::size_t count = 0;
        for (const auto& lines : recorded().second)
            count += lines.size();
        return count >= expectedCount;
    }));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();

    const auto [names, files] = recorded();
    // Three files mean at least two rotations, so there is a file in the middle that was both
    // begun and ended by one.
    EXPECT_GE(names.size(), 3u);
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(names[i].starts_with("capture-") && names[i].ends_with(".log")) << names[i];
        // 1K stands for 1024 bytes, and the limit holds for the finished file: the recorder has to
        // change files before a report that would pass it.
        EXPECT_LE(fs::file_size(file(names[i])), 1024u) << names[i];
        // Each file starts with a raw line: an explanation never went to the next file.
        ASSERT_FALSE(files[i].empty());
        // The front line is looked up among the raw reports; an explanation text would not be
        // found there.
        EXPECT_NE(std::find(kReports.begin(), kReports.end(), files[i].front()), kReports.end())
            << names[i] << " starts with " << files[i].front();
        joined.insert(joined.end(), files[i].begin(), files[i].end());
    }
    EXPECT_EQ(joined, expectedLines(reports));
}

// Each pcapng file of a rotation is a whole section: it reads on its own, and the files in
// the order written hold every report once, in order.
TEST_F(RecordProcessTest, SizeRotationOfThePcapngFileMakesWholeSections) {
    Pty board;
    // A 40 ms report gap and 150 ms of quiet: a feeder held up on a loaded machine neither
    // splits nor joins reports.
    RecorderProcess recorder({"--port", board.path(), "--pcap", path("traffic.pcapng"), "--rotate",
                              "1K", "--report-gap", "40", "--quiet"});
    ASSERT_TRUE(started(recorder)) << recorder.err();
    std::vector<std::string> reports;
    // The eleven reports and then the first three again; fewer than in the text test, as each is
    // followed by a longer pause.
    for (int i = 0; i < 14; ++i)
        reports.push_back(kReports[static_cast<std::size_t>(i) % kReports.size()]);
    for (const std::string& report : reports)
        writePaced(board, report, 150ms);

    const auto recordedCount = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(file(""))) {
            // A file that cannot be read yet, such as one caught in the middle of a write, counts
            // as nothing and is read again at the next poll.
            if (const auto inFile = readRecording(readFile(entry.path())))
                count += inFile->size();
        }
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return recordedCount() >= reports.size(); }));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file("")))
        names.push_back(entry.path().filename().string());
    EXPECT_GE(names.size(), 3u);
    // "traffic-YYYY-MM-DDTHH-MM-SS[-N].pcapng": by the second it was started, then by N.
    const auto order = [](const std::string& name) {
        const std::size_t secondEnd = std::string("traffic-YYYY-MM-DDTHH-MM-SS").size();
        const std::string stem = name.substr(0, name.size() - std::string(".pcapng").size());
        // Without a suffix the stem ends at the second and the file is the first of that second,
        // serial 1. With "-2" the number starts one past the dash and gives 2. Compared as
        // numbers, 10 comes after 2, which sorting the names as text would get wrong.
        const int serial = stem.size() > secondEnd ? std::stoi(stem.substr(secondEnd + 1)) : 1;
        return std::make_pair(stem.substr(0, secondEnd), serial);
    };
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
    std::vector<std::string> joined;
    for (const std::string& name : names) {
        ASSERT_TRUE(name.starts_with("traffic-") && name.ends_with(".pcapng")) << name;
        EXPECT_LE(fs::file_size(file(name)), 1024u) << name;
        const auto inFile = readRecording(readFile(file(name)));
        // Each file is handed to the reader alone, so one that relied on headers in an earlier
        // file would fail here with the reader's own error.
        ASSERT_TRUE(inFile) << name << ": " << inFile.error();
        for (const ReplayReport& report : *inFile)
            joined.push_back(report.bytes);
    }
    EXPECT_EQ(joined, reports);
}

// Port 1 loses its terminal and gets a new one under the same link, while port 2 must record
// straight through the loss.
TEST_F(RecordProcessTest, LostPortComesBackUnderTheSameLinkOthersUnaffected) {
    // Held by pointer so that a new pseudo-terminal can take its place later in the test.
    auto first = std::make_unique<Pty>();
    Pty second;
    const std::string link = path("board");
    // The recorder is given the link and not the terminal's own path, because the replacement may
    // have another path.
    fs::create_symlink(first->path(), link);
    RecorderProcess recorder(
        {"--port", link, "--port", second.path(), "--log-file", path("capture.log"), "--quiet"});
    ASSERT_TRUE(started(recorder)) << recorder.err();
    writePaced(*first, "08 50 00");
    writePaced(second, "30 80 09");
    // Two reports make four lines, each with its explanation. Both must be in the file before the
    // port is lost.
    ASSERT_TRUE(waitFor([&] { return captureLines(readFile(file("capture.log"))).size() >= 4; }));

    // With the master end closed the terminal is hung up, as when a serial adapter is pulled out.
    first->closeMaster();
    ASSERT_TRUE(waitFor([&] { return recorder.err().find(" lost: ") != std::string::npos; }))
        << recorder.err();
    // Fed with 300 ms after each, so port 2 has to record for about a second while port 1 is gone.
    const std::vector<std::string> duringLoss = {"30 06 09", "30 03", "30 81 09"};
    for (const std::string& report : duringLoss)
        writePaced(second, report, 300ms);

    first = std::make_unique<Pty>();
    // The new link is made under another name and renamed over the old one. The rename replaces it
    // in one step, so a try of the recorder finds the old or the new target, not a missing name.
    fs::create_symlink(first->path(), path("board.new"));
    fs::rename(path("board.new"), link);
    ASSERT_TRUE(waitFor([&] { return recorder.err().find("is back") != std::string::npos; }))
        << recorder.err();
    writePaced(*first, "08 52 06");
    writePaced(second, "08 0B");
    ASSERT_TRUE(waitFor([&] {
        const auto lines = captureLines(readFile(file("capture.log")));
        return linesOfPort(lines, 1).size() >= 4 && linesOfPort(lines, 2).size() >= 8;
    })) << readFile(file("capture.log"));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();

    const auto lines = captureLines(readFile(file("capture.log")));
    EXPECT_EQ(linesOfPort(lines, 1), expectedLines({"08 50 00", "08 52 06"}));
    EXPECT_EQ(linesOfPort(lines, 2),
              expectedLines({"30 80 09", "30 06 09", "30 03", "30 81 09", "08 0B"}));
    const std::string err = recorder.err();
    // One line for the loss however many tries follow, and one for the return, which names the
    // link and the terminal it now leads to.
    EXPECT_EQ(occurrences(err, "port 1 (" + link + ") lost: "), 1u) << err;
    EXPECT_EQ(occurrences(err, "port 1 (" + link + " on " + first->path() + ") is back"), 1u)
        << err;
    EXPECT_EQ(occurrences(err, "port 2"), 1u) << "only in the start line: " << err;
}

// One case of a recorder that must give up at the start: its arguments, the exit status, and
// pieces of text that stderr has to contain.
struct StartFailureRow {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> errParts;
};

// GoogleTest finds this by the argument's type and prints the row's name in its messages instead
// of the bytes of the struct.
void PrintTo(const StartFailureRow& row, std::ostream* out) {
    *out << row.name;
}

class StartFailureTest : public testing::TestWithParam<StartFailureRow> {};

TEST_P(StartFailureTest, EndsWithItsStatusAndReason) {
    const StartFailureRow& row = GetParam();
    RecorderProcess recorder(row.arguments);
    // No signal is sent: the recorder has to end by itself. One that went on running would give -1
    // after the timeout, which is no row's status.
    EXPECT_EQ(recorder.waitForExit(), row.status);
    const std::string err = recorder.err();
    for (const std::string& part : row.errParts)
        EXPECT_NE(err.find(part), std::string::npos) << part << " in " << err;
    // Reasons and usage text belong on stderr; stdout stays empty for a program that reads the
    // reports from it.
    EXPECT_EQ(recorder.out(), "");
}

// Status 1 is for a port or file that cannot be used, 2 for arguments that are wrong in
// themselves. The numbers in brackets are errno values, 2 for ENOENT and 22 for EINVAL. Where a
// part stops at the colon, as for the rfc2217 port, the reason after it is left open.
const StartFailureRow kStartFailures[] = {
    {"NoPortOpens",
     {"--port", "/nonexistent/tty", "--port", "rfc2217://127.0.0.1:1"},
     1,
     {"korvex-record: cannot open port 1 (/nonexistent/tty): No such file or directory (2)\n",
      "korvex-record: cannot open port 2 (rfc2217://127.0.0.1:1): ",
      "korvex-record: no port could be opened: nothing to record\n"}},
    {"NotATty", {"--port", "/dev/null"}, 1, {"cannot open port 1 (/dev/null): "}},
    {"FileCannotBeCreated",
     {"--port", "sim", "--log-file", "/nonexistent/folder/capture.log"},
     1,
     {"korvex-record: cannot create /nonexistent/folder/capture.log: No such file or directory "
      "(2)\n"}},
    {"PcapCannotBeCreated",
     {"--port", "sim", "--pcap", "/nonexistent/folder/traffic.pcapng"},
     1,
     {"korvex-record: cannot create /nonexistent/folder/traffic.pcapng: No such file or "
      "directory (2)\n"}},
    {"ReplayOfADevice",
     {"--port", "sim:/dev/null", "--log-file", "/dev/null"},
     1,
     {"cannot open port 1 (sim:/dev/null): Invalid argument: /dev/null: not a regular file "
      "(22)"}},
    {"UsageError",
     {"--port", "sim", "--rotate", "often"},
     2,
     {"korvex-record: --rotate: 'often' is not", "Usage: korvex-record"}},
};

INSTANTIATE_TEST_SUITE_P(Table, StartFailureTest, testing::ValuesIn(kStartFailures),
                         [](const testing::TestParamInfo<StartFailureRow>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and made of letters and digits.
                             return std::string(info.param.name);
                         });

TEST_F(RecordProcessTest, PortMissingAtStartIsTriedAgainWhileTheOthersRecord) {
    Pty board;
    // Nothing exists under this name yet, so the first open of port 2 fails; one port that opens
    // is enough for the recorder to start.
    const std::string link = path("later");
    RecorderProcess recorder(
        {"--port", board.path(), "--port", link, "--log-file", path("capture.log"), "--quiet"});
    ASSERT_TRUE(started(recorder)) << recorder.err();
    // Looked up without waiting: once the start line is there, the failure of port 2 must have
    // been reported too.
    EXPECT_NE(recorder.err().find("cannot open port 2 (" + link +
                                  "): No such file or directory (2); trying again"),
              std::string::npos)
        << recorder.err();
    writePaced(board, "08 50 00");
    Pty late;
    // From here on the next try succeeds; the 15 s of the wait leave time for the pause between
    // tries.
    fs::create_symlink(late.path(), link);
    ASSERT_TRUE(waitFor([&] { return recorder.err().find("is open") != std::string::npos; }))
        << recorder.err();
    // "is back" is kept for a port that was open before; this one opens for the first time.
    EXPECT_EQ(recorder.err().find("is back"), std::string::npos) << recorder.err();
    writePaced(late, "30 80 09");
    ASSERT_TRUE(waitFor([&] { return captureLines(readFile(file("capture.log"))).size() >= 4; }));
    // SIGINT must end the recording as SIGTERM does in the other tests, with the files written and
    // status 0.
    recorder.signal(SIGINT);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();
    const auto lines = captureLines(readFile(file("capture.log")));
    EXPECT_EQ(linesOfPort(lines, 1), expectedLines({"08 50 00"}));
    EXPECT_EQ(linesOfPort(lines, 2), expectedLines({"30 80 09"}));
}

// Each try opens the port; one locked by another program cannot be taken, so each try fails.
// The tries, seen by inotify, come 2 s after the first and 4 s after that, without a line each.
TEST_F(RecordProcessTest, PortThatCannotBeOpenedIsTriedAfter2sThenTwiceAsLong) {
    using Steady = std::chrono::steady_clock;
    Pty locked;
    const std::string taken = locked.path();
    // O_NOCTTY keeps the terminal from becoming the test's controlling one. The descriptor carries
    // the lock, so it stays open until the tries have been counted.
    const int holder = ::open(taken.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is set after the test's own open, which would otherwise count as a try, and before
    // the recorder starts, so its first try is not missed.
    ASSERT_GE(inotify_add_watch(watch, taken.c_str(), IN_OPEN), 0);
    Pty board;
    RecorderProcess recorder(
        {"--port", board.path(), "--port", taken, "--log-file", path("capture.log"), "--quiet"});

    std::vector<Steady::time_point> tries;
    // The third try is due about 6 s after the first; the other 3 s are for the start of the
    // program and delays.
    const auto deadline = Steady::now() + 9s;
    bool sent = false;
    while (tries.size() < 3 && Steady::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        // Waits at most 50 ms at a time, so that the loop also gets to the deadline and to feeding
        // the other port.
        if (::poll(&ready, 1, 50) > 0) {
            alignas(inotify_event) char events[4096];
            if (::read(watch, events, sizeof events) > 0) {
                // The opens of one try come together.
                if (tries.empty() || Steady::now() - tries.back() > 500ms)
                    tries.push_back(Steady::now());
            }
        }
        // Fed once, in the 4 s pause between the second and third try: waiting for port 2 must not
        // hold up port 1.
        if (!sent && tries.size() == 2) {
            writePaced(board, "08 50 00");
            sent = true;
        }
    }
    ::close(watch);
    ::close(holder);
    ASSERT_EQ(tries.size(), 3u) << recorder.err();
    const auto firstWait = tries[1] - tries[0];
    const auto secondWait = tries[2] - tries[1];
    // The nominal 2 s and 4 s may be 200 ms short or up to 1 s long. The two ranges do not
    // overlap, so a pause that stayed at 2 s would fail the second check.
    EXPECT_TRUE(firstWait > 1800ms && firstWait < 3000ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(firstWait).count() << " ms";
    EXPECT_TRUE(secondWait > 3800ms && secondWait < 5000ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(secondWait).count() << " ms";

    ASSERT_TRUE(waitFor([&] { return captureLines(readFile(file("capture.log"))).size() >= 2; }));
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();
    EXPECT_EQ(linesOfPort(captureLines(readFile(file("capture.log"))), 1),
              expectedLines({"08 50 00"}));
    const std::string err = recorder.err();
    // The port was tried at least three times, yet its failure is reported for the first try
    // alone.
    EXPECT_EQ(occurrences(err, "cannot open port 2 (" + taken + "): "), 1u) << err;
    EXPECT_EQ(occurrences(err, "\n"), 2u) << "the start line and one line of the failure: " << err;
}

} // namespace
} // namespace korvex::record
