// korvex-record against peers, pipes and files that stall, flood or try to fool it: a server
// that never answers beside a paced pty, a stdout nobody reads, a FIFO without a reader or
// with one that stops, C1 control bytes, a line-state flood, size rotation at full speed.

#include "tests/record/record_process.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"

#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvex::record {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvex::test::Pty;
using korvex::test::writePaced;
using test::captureLines;
using test::expectedLines;
using test::kReports;
using test::occurrences;
using test::readFile;
using test::RecorderProcess;
using test::waitFor;

// The report gap the recorders here run with, and the quiet the feeders leave after each
// report: a feeder held up on a loaded machine neither splits a report nor runs two together.
const std::string kGapMs = "40";
constexpr std::chrono::milliseconds kQuiet{150};

std::vector<std::string> reportsInTurn(std::size_t count) {
    std::vector<std::string> reports;
    for (std::size_t i = 0; i < count; ++i)
        reports.push_back(kReports[i % kReports.size()]);
    return reports;
}

/// How many of `expected`'s lines are missing from `actual`, or stand there cut or run into
/// another (compared in order).
std::size_t linesNotWhole(const std::vector<std::string>& expected,
                          const std::vector<std::string>& actual) {
    std::size_t whole = 0;
    std::size_t at = 0;
    for (const std::string& line : actual) {
        while (at < expected.size() && expected[at] != line)
            ++at;
        if (at == expected.size())
            break;
        ++whole;
        ++at;
    }
    return expected.size() - whole;
}

/// A TCP server on 127.0.0.1 run by a thread of its own. `serve` gets each connection
/// accepted and whether the test is ending; the connections stay open until destroyed.
class ThreadServer {
public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit ThreadServer(Serve serve)
        : m_serve(std::move(serve)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ThreadServer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const int fd : m_connections)
            ::close(fd);
        ::close(m_listener);
    }
    std::uint16_t port() const { return m_port; }
    std::size_t accepted() const { return m_accepted; }

private:
    void run() {
        // Bounded by the test's own end.
        while (!m_stop) {
            pollfd listener{m_listener, POLLIN, 0};
            if (::poll(&listener, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            m_connections.push_back(fd);
            ++m_accepted;
            m_serve(fd, m_stop);
        }
    }

    Serve m_serve;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_accepted{0};
    std::vector<int> m_connections;
};

std::string rfc2217Address(std::uint16_t port) {
    return "rfc2217://127.0.0.1:" + std::to_string(port);
}

class RecordHostileTest : public testing::Test {
protected:
    fs::path file(const std::string& name) const {
        return fs::path(dir.path().toStdString()) / name;
    }
    std::string path(const std::string& name) const { return file(name).string(); }

    QTemporaryDir dir;
};

/// When a capture line of the local time stamp `line` was written, in ms since the epoch.
qint64 stampOf(const std::string& line) {
    return QDateTime::fromString(QString::fromStdString(line.substr(0, 23)),
                                 "yyyy-MM-ddTHH:mm:ss.zzz")
        .toMSecsSinceEpoch();
}

// Port 2 a server that accepts and never answers, port 1 a pty at the line's pace. Each open
// of port 2 (at the start, and again 2 s, 4 s, ... after each failure) held the recorder's
// one thread for 3 s: port 1's reports were stamped late (368 of 2,622 by more than 0.1 s),
// and a SIGTERM waited for the open to fail. Now no report is stamped late by a second and a
// SIGTERM while port 2 opens ends the recorder at once.
TEST_F(RecordHostileTest, SilentServerHoldsUpNoOtherPort) {
    ThreadServer silent([](int, const std::atomic<bool>&) {});
    ASSERT_NE(silent.port(), 0);
    Pty board;
    RecorderProcess recorder({"--port", board.path(), "--port", rfc2217Address(silent.port()),
                              "--log-file", path("capture.log"), "--quiet", "--report-gap",
                              kGapMs});
    // The first report says that port 1 records; the feed then spans the first open of port
    // 2 and its first retry.
    writePaced(board, "08 0B", kQuiet);
    ASSERT_TRUE(waitFor([&] {
        return readFile(file("capture.log")).find("08 0B") != std::string::npos;
    })) << recorder.err();
    const std::vector<std::string> reports = reportsInTurn(70);
    std::vector<qint64> sent;
    for (const std::string& report : reports) {
        sent.push_back(QDateTime::currentMSecsSinceEpoch() +
                       static_cast<qint64>(report.size() * 1042 / 1000));
        writePaced(board, report, kQuiet);
    }

    std::vector<std::string> expected = expectedLines({"08 0B"});
    for (const std::string& line : expectedLines(reports))
        expected.push_back(line);
    // Port 1's lines, with their stamps.
    const auto port1 = [&](bool stamped) {
        std::vector<std::string> lines;
        std::istringstream in(readFile(file("capture.log")));
        for (std::string line; std::getline(in, line);) {
            if (line.size() > 28 && line.compare(24, 4, "[1] ") == 0)
                lines.push_back(stamped ? line : line.substr(28));
        }
        return lines;
    };
    EXPECT_TRUE(waitFor([&] { return linesNotWhole(expected, port1(false)) == 0; }, 10000))
        << linesNotWhole(expected, port1(false)) << " of " << expected.size()
        << " lines cut, run together or missing";
    EXPECT_EQ(port1(false), expected);

    std::size_t lateBy100Ms = 0;
    std::size_t lateBy1s = 0;
    std::size_t report = 0;
    for (const std::string& line : port1(true)) {
        if (report == 0 && line.substr(28) == "08 0B") {
            report = 1;
            continue;
        }
        if (report == 0 || report > reports.size() || line.substr(28) != reports[report - 1])
            continue;
        const qint64 late = stampOf(line) - sent[report - 1];
        lateBy100Ms += late > 100 ? 1 : 0;
        lateBy1s += late > 1000 ? 1 : 0;
        ++report;
    }
    EXPECT_EQ(report, reports.size() + 1);
    RecordProperty("late_by_100ms", static_cast<int>(lateBy100Ms));
    EXPECT_EQ(lateBy1s, 0u) << lateBy100Ms << " of " << reports.size()
                            << " reports stamped more than 0.1 s late, " << lateBy1s
                            << " more than 1 s";

    const std::size_t accepted = silent.accepted();
    ASSERT_TRUE(waitFor([&] { return silent.accepted() > accepted; }, 20000)) << recorder.err();
    recorder.signal(SIGTERM);
    // An open that blocked would hold SIGTERM for 3 s from the accept; 2 s leaves room for a
    // slow exit under sanitizers.
    EXPECT_EQ(recorder.waitForExit(2000), 0) << "SIGTERM waited for the open";
}

// Stdout a FIFO whose reader never reads (its pipe 4 KiB). The recorder's first write that
// did not fit waited for ever: of 985 reports the capture file got 465, and SIGTERM did
// nothing. Now the capture file gets every report, SIGTERM ends the recorder at once, and
// what reached the pipe is whole lines, in order.
TEST_F(RecordHostileTest, StdoutNobodyReadsHoldsUpNothing) {
    const std::string fifo = path("stdout.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
    Pty board;
    QProcess recorder;
    recorder.setStandardOutputFile(QString::fromStdString(fifo));
    recorder.setStandardErrorFile(QString::fromStdString(path("stderr")));
    recorder.start(KORVEX_RECORD, {"--port", QString::fromStdString(board.path()), "--log-file",
                                   QString::fromStdString(path("capture.log")), "--events", "-",
                                   "--report-gap", QString::fromStdString(kGapMs)});
    ASSERT_TRUE(recorder.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] {
        return readFile(file("stderr")).find("recording ") != std::string::npos;
    })) << readFile(file("stderr"));
    const std::vector<std::string> reports = reportsInTurn(40);
    for (const std::string& report : reports)
        writePaced(board, report, kQuiet);

    const std::vector<std::string> expected = expectedLines(reports);
    const bool allRecorded = waitFor(
        [&] { return captureLines(readFile(file("capture.log"))).size() >= expected.size(); },
        5000);
    ::kill(static_cast<pid_t>(recorder.processId()), SIGTERM);
    const bool ended = recorder.waitForFinished(2000);
    if (!ended) {
        recorder.kill();
        recorder.waitForFinished(5000);
    }
    EXPECT_TRUE(allRecorded) << linesNotWhole(expected, captureLines(readFile(file("capture.log"))))
                             << " of " << expected.size() << " capture lines missing";
    EXPECT_TRUE(ended) << "SIGTERM did not end the recorder";
    EXPECT_EQ(recorder.exitCode(), 0);
    EXPECT_EQ(captureLines(readFile(file("capture.log"))), expected);

    std::string piped;
    char piece[4096];
    for (ssize_t n; (n = ::read(reader, piece, sizeof piece)) > 0;)
        piped.append(piece, static_cast<std::size_t>(n));
    ::close(reader);
    std::istringstream lines(piped);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_LT(count, reports.size());
        const QJsonDocument event = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        ASSERT_TRUE(event.isObject()) << line;
        EXPECT_EQ(event.object().value("raw").toString().toStdString(), reports[count]);
    }
    EXPECT_GT(count, 0u);
    EXPECT_TRUE(piped.empty() || piped.back() == '\n') << "a line cut short";
}

// --log-file a FIFO without a reader: the open waited for one, silently, and SIGTERM did
// nothing (alive after 3 s). Now it fails at start with its reason and status 1.
TEST_F(RecordHostileTest, FifoWithoutAReaderFailsAtStart) {
    const std::string fifo = path("capture.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Pty board;
    RecorderProcess recorder({"--port", board.path(), "--log-file", fifo});
    EXPECT_EQ(recorder.waitForExit(3000), 1) << "still running: " << recorder.err();
    EXPECT_NE(recorder.err().find("cannot create " + fifo + ": No such device or address (6)"),
              std::string::npos)
        << recorder.err();
}

// --events a FIFO whose reader stops taking data (its pipe 4 KiB): the recorder waited in the
// write for ever, the capture file too. Now the capture file gets every report, the events
// file says once that it cannot be written, and SIGTERM ends the recorder.
TEST_F(RecordHostileTest, FifoWhoseReaderStopsHoldsUpNothing) {
    const std::string fifo = path("events.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
    Pty board;
    RecorderProcess recorder({"--port", board.path(), "--log-file", path("capture.log"), "--events",
                              fifo, "--quiet", "--report-gap", kGapMs});
    ASSERT_TRUE(waitFor([&] { return recorder.err().find("recording ") != std::string::npos; }))
        << recorder.err();
    const std::vector<std::string> reports = reportsInTurn(40);
    for (const std::string& report : reports)
        writePaced(board, report, kQuiet);
    const std::vector<std::string> expected = expectedLines(reports);
    EXPECT_TRUE(waitFor(
        [&] { return captureLines(readFile(file("capture.log"))).size() >= expected.size(); },
        5000))
        << linesNotWhole(expected, captureLines(readFile(file("capture.log")))) << " of "
        << expected.size() << " capture lines missing";
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(3000), 0) << recorder.err();
    EXPECT_EQ(captureLines(readFile(file("capture.log"))), expected);
    EXPECT_EQ(occurrences(recorder.err(), "cannot write " + fifo), 1u) << recorder.err();
    ::close(reader);
}

// Reports holding every byte 80h-9Fh: stdout carried them as UTF-8 C1 controls (CSI, OSC,
// NEL...), all 32 of them, which a terminal acts on. Now each stands as \xHH; the capture
// and events files keep the bytes.
TEST_F(RecordHostileTest, C1ControlBytesReachStdoutAsHex) {
    Pty board;
    RecorderProcess recorder(
        {"--port", board.path(), "--events", path("events.jsonl"), "--report-gap", kGapMs});
    ASSERT_TRUE(waitFor([&] { return recorder.err().find("recording ") != std::string::npos; }))
        << recorder.err();
    std::vector<std::string> reports;
    for (int first = 0x80; first < 0xA0; first += 8) {
        std::string report = "08 ";
        for (int byte = first; byte < first + 8; ++byte)
            report += static_cast<char>(byte);
        reports.push_back(report);
        writePaced(board, report, kQuiet);
    }
    ASSERT_TRUE(waitFor([&] { return occurrences(recorder.out(), "\n") >= reports.size(); }))
        << recorder.out();
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0);

    const std::string out = recorder.out();
    int asUtf8 = 0;
    for (unsigned char second = 0x80; second < 0xA0; ++second)
        asUtf8 += occurrences(out, std::string{'\xC2', static_cast<char>(second)}) > 0 ? 1 : 0;
    EXPECT_EQ(asUtf8, 0) << "C1 controls on stdout";
    for (int byte = 0x80; byte < 0xA0; ++byte) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        EXPECT_NE(out.find(hex), std::string::npos) << hex;
    }
    EXPECT_EQ(occurrences(out, "\n"), reports.size()) << out;
    EXPECT_EQ(occurrences(readFile(file("events.jsonl")), "\n"), reports.size());
}

/// Serves one RFC 2217 client the way a server agrees to everything (options and settings
/// answered at once), then sends NOTIFY-LINESTATE framing errors as fast as it can for
/// `flood`.
ThreadServer::Serve lineStateFlood(std::chrono::milliseconds flood) {
    return [flood](int fd, const std::atomic<bool>& stop) {
        using namespace telnet;
        using namespace comport;
        std::string agree;
        for (const std::uint8_t option : {kOptionBinary, kOptionSuppressGoAhead, kOptionComPort})
            agree += std::string{static_cast<char>(kIac),   static_cast<char>(kWill),
                                 static_cast<char>(option), static_cast<char>(kIac),
                                 static_cast<char>(kDo),    static_cast<char>(option)};
        agree += comPortCommand(kSetBaudrate + kServerOffset, baudrateValue(9600)) +
                 comPortCommand(kSetDatasize + kServerOffset, std::uint8_t{8}) +
                 comPortCommand(kSetParity + kServerOffset, kParityNone) +
                 comPortCommand(kSetStopsize + kServerOffset, kStopsizeOne) +
                 comPortCommand(kSetControl + kServerOffset, kControlNoFlow);
        (void)::send(fd, agree.data(), agree.size(), MSG_NOSIGNAL);
        std::string burst;
        for (int i = 0; i < 1000; ++i)
            burst += comPortCommand(kNotifyLinestate + kServerOffset, kLineFraming);
        const auto end = std::chrono::steady_clock::now() + flood;
        while (!stop && std::chrono::steady_clock::now() < end) {
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, 50) > 0)
                (void)::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(1ms);
        }
    };
}

// A server flooding framing errors for 3 s: every notification became a line in the capture
// file and on stdout (37,680 lines in 20 s). Now ten come out as they are, then one line a
// second with the count, and the last count before the files close.
TEST_F(RecordHostileTest, LineStateFloodIsOneLineASecondWithItsCount) {
    ThreadServer server(lineStateFlood(3s));
    ASSERT_NE(server.port(), 0);
    const auto start = std::chrono::steady_clock::now();
    RecorderProcess recorder(
        {"--port", rfc2217Address(server.port()), "--log-file", path("capture.log")});
    ASSERT_TRUE(waitFor([&] { return recorder.err().find("recording ") != std::string::npos; }))
        << recorder.err();
    EXPECT_TRUE(waitFor(
        [&] { return readFile(file("capture.log")).find("(repeated ") != std::string::npos; },
        10000));
    std::this_thread::sleep_until(start + 4s);
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();

    std::size_t plain = 0;
    std::size_t counts = 0;
    std::size_t others = 0;
    for (const std::string& line : captureLines(readFile(file("capture.log")))) {
        if (line == "Framing Error")
            ++plain;
        else if (line.starts_with("Framing Error (repeated ") &&
                 (line.ends_with(" times)") || line.ends_with(" 1 time)")))
            ++counts;
        else
            ++others;
    }
    EXPECT_EQ(others, 0u);
    RecordProperty("plain", static_cast<int>(plain));
    RecordProperty("counts", static_cast<int>(counts));
    EXPECT_LE(plain, 10u) << "lines in " << seconds << " s";
    EXPECT_GE(counts, 1u);
    EXPECT_LE(counts, static_cast<std::size_t>(seconds) + 2)
        << "count lines in " << seconds << " s";
    EXPECT_EQ(occurrences(recorder.out(), "Framing Error"), plain + counts);
}

// --rotate 1K with a stream without quiet (a report cut every 256 characters): at most 1,000
// files a second were started, each after up to 1,000 stat calls, and then the last one
// grew past the size (69,954 bytes). Now no file passes 1 KiB at any speed, and every
// character is in the files once.
TEST_F(RecordHostileTest, SizeRotationHoldsTheSizeAtFullSpeed) {
    Pty board;
    const fs::path folder = file("rotated");
    fs::create_directory(folder);
    RecorderProcess recorder({"--port", board.path(), "--log-file",
                              (folder / "capture.log").string(), "--rotate", "1K", "--quiet"});
    ASSERT_TRUE(waitFor([&] { return recorder.err().find("recording ") != std::string::npos; }))
        << recorder.err();
    std::string stream;
    for (int i = 0; stream.size() < 4 * 1024 * 1024; ++i)
        stream += static_cast<char>('A' + i % 26);
    ASSERT_TRUE(board.write(stream));

    const auto recordedBytes = [&] {
        std::size_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            for (const std::string& line : captureLines(readFile(entry.path())))
                bytes += line.size();
        return bytes;
    };
    ASSERT_TRUE(waitFor([&] { return recordedBytes() >= stream.size(); }, 60000))
        << recordedBytes() << " of " << stream.size();
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.waitForExit(), 0) << recorder.err();

    std::size_t files = 0;
    std::uintmax_t largest = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        largest = std::max(largest, fs::file_size(entry.path()));
    }
    RecordProperty("files", static_cast<int>(files));
    RecordProperty("largest", static_cast<int>(largest));
    EXPECT_LE(largest, 1024u) << "the largest of " << files << " files";
    EXPECT_EQ(recordedBytes(), stream.size());
}

} // namespace
} // namespace korvex::record
