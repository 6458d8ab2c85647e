/*
 * Turns a recording into a scenario whose steps carry due times instead of pauses.
 * readReplayFile() reads the whole file into memory, has it parsed and checks the playing time
 * before replayScenario() scales the offsets; a failure on the way leaves as an exception.
 */
#include "serial/sim/replay_file.h"

#include "bus/failure.h"
#include "bus/printable_text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

Scenario replayScenario(const std::vector<ReplayReport>& reports, double speed) {
    Scenario scenario;
    scenario.reserve(reports.size());
    for (const ReplayReport& report : reports) {
        // At speed 2 an offset of 2 s becomes 1 s, so with the lead-in the step is due 1.3 s into
        // the pass.
        const auto offset = std::chrono::nanoseconds(
            static_cast<std::int64_t>(static_cast<double>(report.offset.count()) / speed));
        scenario.push_back({std::chrono::milliseconds(0), report.bytes, kReplayLeadIn + offset});
    }
    return scenario;
}

Scenario readReplayFile(const std::string& path, double speed) {
    // O_NONBLOCK keeps the open of a FIFO that has no writer from blocking before the file type
    // check can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw systemFailure(errno);
    // A FIFO or a device would be read without end: only a regular file is a recording.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // close() may overwrite errno, so the number is kept first.
        const int number = errno;
        ::close(fd);
        throw systemFailure(number);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw systemFailure(EINVAL, printableText(path) + ": not a regular file");
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int number = errno;
            ::close(fd);
            throw systemFailure(number);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    ParseResult<std::vector<ReplayReport>> reports = readRecording(content);
    if (!reports)
        throw systemFailure(EINVAL,
                            printableText(path) + ": not a recording to play: " + reports.error());
    // Compared as doubles, before any cast: a tiny speed could give a quotient too large for the
    // 64-bit count in replayScenario().
    const double longest = std::chrono::duration<double, std::nano>(kLongestReplay).count();
    if (static_cast<double>(reports->back().offset.count()) / speed > longest)
        throw systemFailure(EINVAL, printableText(path) + ": it would play for longer than " +
                                        std::to_string(kLongestReplay.count() / 24 / 365) +
                                        " years");
    return replayScenario(*reports, speed);
}

} // namespace korvex
