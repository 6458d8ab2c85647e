/*
 * Loads a scenario file and turns its text into steps, each a pause and the report that follows
 * it. readScenarioFile() returns the raw text within a size limit, parseScenario() splits it into
 * lines, and withBurstPauses() can raise short pauses afterwards. Trouble with the file is thrown
 * as std::runtime_error and trouble with its text as std::invalid_argument, and the caller relies
 * on that difference.
 */
#include "tools/korvex-board-sim/scenario_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

// The blank belongs to the keyword: "pauses 5" or a bare "pause" is an ordinary report.
constexpr std::string_view kPauseKeyword = "pause ";
// Ten minutes. The error text in parseScenario() spells the number out, so the two change
// together.
constexpr long kLongestPauseMs = 600000;

std::string lineError(std::size_t number, const std::string& what) {
    return "line " + std::to_string(number) + ": " + what;
}

/// Closes a descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor() {
        // A failed open leaves a negative number here, as the object is built before the result is
        // tested.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor number a second time.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Takes the number as an argument, so that errno is read before any string is built.
[[noreturn]] void throwErrno(int number) {
    throw std::runtime_error(std::string(std::strerror(number)) + " (" + std::to_string(number) +
                             ")");
}

} // namespace

std::string readScenarioFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO does not wait for a writer; it is refused below.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        throwErrno(errno);
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(file.get(), &info) != 0)
        throwErrno(errno);
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("not a regular file");
    const std::string tooLarge =
        "larger than " + std::to_string(kLongestScenarioFile / (1024 * 1024)) + " MiB";
    if (static_cast<std::uint64_t>(info.st_size) > kLongestScenarioFile)
        throw std::runtime_error(tooLarge);
    std::string text;
    char piece[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwErrno(errno);
        if (n == 0)
            return text;
        // The file may grow while it is read.
        if (text.size() + static_cast<std::size_t>(n) > kLongestScenarioFile)
            throw std::runtime_error(tooLarge);
        text.append(piece, static_cast<std::size_t>(n));
    }
}

Scenario withBurstPauses(Scenario scenario) {
    for (ScenarioStep& step : scenario)
        step.pause = std::max(step.pause, kShortestBurstPause);
    return scenario;
}

Scenario parseScenario(std::string_view text) {
    Scenario steps;
    // Empty means no pause line was seen, which gives kDefaultPause. That differs from "pause 0",
    // which gives no quiet. Of two pause lines in a row the later one counts.
    std::optional<std::chrono::milliseconds> pause;
    std::size_t pauseLine = 0;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without LF takes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.substr(0, kPauseKeyword.size()) == kPauseKeyword) {
            const std::string_view value = line.substr(kPauseKeyword.size());
            long ms = -1;
            const auto [rest, error] = std::from_chars(value.begin(), value.end(), ms);
            // "pause 5 " with a trailing blank is refused, since rest stops before the end.
            if (error != std::errc() || rest != value.end() || ms < 0 || ms > kLongestPauseMs)
                throw std::invalid_argument(
                    lineError(number, "pause needs milliseconds from 0 to 600000"));
            pause = std::chrono::milliseconds(ms);
            pauseLine = number;
            continue;
        }
        steps.push_back({pause.value_or(kDefaultPause), std::string(line)});
        pause.reset();
    }
    // A pause still held here was followed by no report. pauseLine names its line, not the last
    // one.
    if (pause)
        throw std::invalid_argument(lineError(pauseLine, "pause with no report below it"));
    if (steps.empty())
        throw std::invalid_argument("no reports in the scenario");
    return steps;
}

} // namespace korvex
