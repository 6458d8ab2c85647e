/*
 * Drives an event log's capture into a real write failure and checks both what the log shows and
 * what the file keeps. A forked child lowers its own file size limit, appends the lines and sends
 * the resulting log back through a pipe. The parent collects that log, waits for the child, then
 * reads the capture file and compares the two. The fork is needed because the limit and the
 * ignored signal hold for a whole process and would otherwise affect the tests that follow.
 */
#include "app/capture_file.h"
#include "bus/capture_format.h"
#include "ui/event_log_model.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace korvex {
namespace {

// The limit is sure to be hit: each line is 22 characters plus its line end, so 200 lines need
// 4600 bytes even before anything else a capture line holds.
constexpr rlim_t kFileSizeLimit = 4096;
constexpr int kLines = 200;

std::string logLine(int i) {
    return "Received a Nickel " + std::to_string(1000 + i);
}

/// In a child process whose files cannot grow past kFileSizeLimit (SIGXFSZ ignored, so the
/// write fails with EFBIG): captures kLines appended lines into `path` and sends the event
/// log's lines back through `out`, one a line.
[[noreturn]] void captureWithinTheLimit(const std::string& path, int out) {
    // The default action of SIGXFSZ ends the process, so the write could not return its error.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(3);
    EventLogModel log;
    captureEventLog(log, std::make_unique<CaptureFile>(path));
    for (int i = 0; i < kLines; ++i)
        log.append(logLine(i));
    std::string lines;
    for (std::size_t i = 0; i < log.lineCount(); ++i)
        (lines += log.line(i)) += '\n';
    const bool sent =
        ::write(out, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    // _exit skips the exit handlers and stdio buffers copied from the test process by fork.
    _exit(sent ? 0 : 4);
}

TEST(CaptureLimitTest, AFileThatCannotGrowGivesOneErrorLineLeavesWholeLinesAndTheLogGoesOn) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("capture.log").toStdString();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        captureWithinTheLimit(path, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    std::string sent;
    char buffer[4096];
    // Reads until end of file, which comes only because the parent closed its own write end above.
    // Draining the pipe before waitpid also means the child cannot block on a full one.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        sent.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Status 3 means that the limit could not be set, 4 that the log was not sent whole.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    std::vector<std::string> logLines;
    std::istringstream sentLines(sent);
    for (std::string line; std::getline(sentLines, line);)
        logLines.push_back(line);
    const std::string errorLine = "Capture File Error, File too large - 27";
    ASSERT_EQ(logLines.size(), static_cast<std::size_t>(kLines) + 1) << "the log went on";
    const auto error = std::find(logLines.begin(), logLines.end(), errorLine);
    ASSERT_NE(error, logLines.end()) << sent;
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& l) { return l.starts_with("Capture"); }),
              1);

    // The file holds whole lines only: every line before the one whose write failed.
    std::ifstream file(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), {});
    EXPECT_LE(content.size(), kFileSizeLimit);
    ASSERT_TRUE(content.empty() || content.back() == '\n') << "a cut line stays in the file";
    std::vector<std::string> captured;
    std::istringstream fileLines(content);
    for (std::string line; std::getline(fileLines, line);) {
        const auto record = parseCaptureLine(line);
        ASSERT_TRUE(record) << line;
        captured.push_back(record->bytes);
    }
    const auto failedAt = static_cast<std::size_t>(error - logLines.begin()) - 1;
    EXPECT_GT(failedAt, 0u);
    EXPECT_EQ(captured, std::vector<std::string>(logLines.begin(),
                                                 logLines.begin() + static_cast<long>(failedAt)));
}

} // namespace
} // namespace korvex
