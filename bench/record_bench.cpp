// korvex-record's cost: CPU time of the recorder process (its own threads; the feeders are
// threads of the bench) while four pseudo-terminals carry reports at the line's full pace,
// each fed by a board of its own, and its wake-ups while the lines are idle.
// KORVEX_BENCH_RECORD names another build's korvex-record to measure instead of this tree's.

#include "bench/support/figure_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kPorts = 4;
constexpr std::chrono::microseconds kCharacterTime{1042};
constexpr auto kWarmUp = 2s;
constexpr auto kBusyWindow = 20s;
constexpr auto kIdleWindow = 10s;

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
};

Pty makePty() {
    Pty pty;
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&pty.master, &pty.slave, name, &raw, nullptr) != 0)
        return pty;
    fcntl(pty.master, F_SETFD, FD_CLOEXEC);
    fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
    pty.path = name;
    return pty;
}

/// CPU time (ns) and context switches of every thread of `pid`, from /proc; the main
/// thread's (the Qt event loop's) CPU time apart.
struct ProcessFigures {
    double cpuNs = 0;
    double mainCpuNs = 0;
    double switches = 0;
};

ProcessFigures processFigures(pid_t pid) {
    ProcessFigures figures;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return figures;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        double runNs = 0;
        schedstat >> runNs;
        figures.cpuNs += runNs;
        if (std::to_string(pid) == entry->d_name)
            figures.mainCpuNs = runNs;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                figures.switches += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        }
    }
    closedir(dir);
    return figures;
}

/// The lines of an events file and the characters of their raw reports (the bench's reports
/// need no escapes).
struct EventsRead {
    std::size_t lines = 0;
    std::size_t characters = 0;
};

EventsRead readEvents(const std::string& path) {
    EventsRead read;
    std::ifstream in(path);
    constexpr std::string_view kRaw = "\"raw\":\"";
    for (std::string line; std::getline(in, line);) {
        ++read.lines;
        const std::size_t from = line.find(kRaw);
        if (from == std::string::npos)
            continue;
        const std::size_t start = from + kRaw.size();
        read.characters += line.find('"', start) - start;
    }
    return read;
}

/// What one port's board sends: `reports` in turn, one character every kCharacterTime, each
/// followed by `quiet`.
struct Traffic {
    std::vector<std::string> reports;
    std::chrono::milliseconds quiet;
};

/// What a feeder sent to its port.
struct Sent {
    std::size_t reports = 0;
    std::size_t characters = 0;
};

/// Plays one board on `pty` from `start` until `until`, starting at report `first` of the
/// traffic; gives what it sent. Each port has a feeder of its own, so that the ports run out of
/// step as separate boards do.
Sent feed(const Pty& pty, const Traffic& traffic, std::size_t first, Clock::time_point start,
          Clock::time_point until) {
    Sent sent;
    auto next = start;
    for (std::size_t i = first; next < until; ++i) {
        Clock::time_point written;
        for (const char c : traffic.reports[i % traffic.reports.size()]) {
            std::this_thread::sleep_until(next);
            if (::write(pty.master, &c, 1) != 1)
                return sent;
            written = Clock::now();
            ++sent.characters;
            next += kCharacterTime;
        }
        ++sent.reports;
        // A feeder that woke late keeps the quiet whole from the character it wrote last.
        next = std::max(next, written + kCharacterTime) + traffic.quiet;
    }
    return sent;
}

/// One run: starts the recorder on four ptys, feeds them for kBusyWindow after a warm-up,
/// then leaves them idle for kIdleWindow. Fails the run when the events file does not hold
/// every character sent; counts the reports it holds beyond or short of those sent (`cutEvery`
/// > 0: one per that many characters sent, the reports of a line without quiet).
void measure(benchmark::State& state, const Traffic& traffic, std::size_t cutEvery) {
    char folderTemplate[] = "/tmp/korvex-record-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (!folder) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const char* otherRecorder = std::getenv("KORVEX_BENCH_RECORD");
    const std::string recorder = otherRecorder ? otherRecorder : KORVEX_RECORD;
    std::vector<Pty> ptys;
    std::vector<std::string> arguments{recorder};
    for (std::size_t i = 0; i < kPorts; ++i) {
        ptys.push_back(makePty());
        if (ptys.back().path.empty()) {
            state.SkipWithError("openpty failed");
            return;
        }
        arguments.insert(arguments.end(), {"--port", ptys.back().path});
    }
    const std::string capture = std::string(folder) + "/capture.log";
    const std::string events = std::string(folder) + "/events.jsonl";
    const std::string errors = std::string(folder) + "/stderr";
    arguments.insert(arguments.end(), {"--log-file", capture, "--events", events, "--quiet"});

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, recorder.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        state.SkipWithError("cannot start korvex-record");
        return;
    }

    std::vector<Sent> sent(kPorts);
    for (auto _ : state) {
        std::this_thread::sleep_for(500ms);
        const auto feedFrom = Clock::now();
        const auto busyFrom = feedFrom + kWarmUp;
        const auto busyUntil = busyFrom + kBusyWindow;
        std::vector<std::thread> feeders;
        for (std::size_t port = 0; port < kPorts; ++port) {
            // Out of step: each board starts a fraction of a character time after the last,
            // at another report of the cycle.
            const auto start = feedFrom + port * kCharacterTime / kPorts;
            feeders.emplace_back([&, port, start] {
                sent[port] = feed(ptys[port], traffic, port * 3, start, busyUntil);
            });
        }
        std::this_thread::sleep_until(busyFrom);
        const ProcessFigures busyStart = processFigures(pid);
        std::this_thread::sleep_until(busyUntil);
        const ProcessFigures busyEnd = processFigures(pid);
        const double busySeconds = std::chrono::duration<double>(Clock::now() - busyFrom).count();
        for (std::thread& feeder : feeders)
            feeder.join();

        // The last report's gap and its writing pass before the idle window starts.
        std::this_thread::sleep_for(1s);
        const ProcessFigures idleStart = processFigures(pid);
        std::this_thread::sleep_for(kIdleWindow);
        const ProcessFigures idleEnd = processFigures(pid);
        const double idleSeconds = std::chrono::duration<double>(kIdleWindow).count();

        std::size_t characters = 0;
        std::size_t reports = 0;
        for (const Sent& port : sent) {
            characters += port.characters;
            reports += port.reports;
        }
        const double fedSeconds = busySeconds + std::chrono::duration<double>(kWarmUp).count();
        state.SetIterationTime(busySeconds);
        state.counters["cpu_percent"] = (busyEnd.cpuNs - busyStart.cpuNs) / 1e9 / busySeconds * 100;
        state.counters["main_thread_cpu_percent"] =
            (busyEnd.mainCpuNs - busyStart.mainCpuNs) / 1e9 / busySeconds * 100;
        state.counters["reports_per_s"] = static_cast<double>(reports) / fedSeconds;
        state.counters["chars_per_s_per_port"] =
            static_cast<double>(characters) / kPorts / fedSeconds;
        state.counters["wakeups_per_s_busy"] =
            (busyEnd.switches - busyStart.switches) / busySeconds;
        state.counters["idle_wakeups"] = idleEnd.switches - idleStart.switches;
        state.counters["idle_cpu_ms"] = (idleEnd.cpuNs - idleStart.cpuNs) / 1e6;
        state.counters["idle_seconds"] = idleSeconds;
    }

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const EventsRead recorded = readEvents(events);
    std::size_t expected = 0;
    std::size_t characters = 0;
    for (const Sent& port : sent) {
        expected += cutEvery > 0 ? (port.characters + cutEvery - 1) / cutEvery : port.reports;
        characters += port.characters;
    }
    state.counters["reports_sent"] = static_cast<double>(expected);
    state.counters["events_lines"] = static_cast<double>(recorded.lines);
    // Above 0: reports run together, a quiet that the recorder saw shorter than the gap (its
    // reader woke late, on a loaded machine).
    state.counters["reports_joined"] =
        static_cast<double>(expected) - static_cast<double>(recorded.lines);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("korvex-record did not exit 0 on SIGTERM");
    else if (recorded.characters != characters)
        state.SkipWithError(("the events file holds " + std::to_string(recorded.characters) +
                             " characters of the " + std::to_string(characters) + " sent")
                                .c_str());
    for (Pty& pty : ptys) {
        ::close(pty.master);
        ::close(pty.slave);
    }
    std::remove(capture.c_str());
    std::remove(events.c_str());
    std::remove(errors.c_str());
    rmdir(folder);
}

// Reports of the board's own kinds (5 and 8 characters) as close together as the default
// report gap lets them be: the most reports a second the line can carry.
void BM_Record_FourPorts_ShortReports(benchmark::State& state) {
    measure(state,
            Traffic{{"08 50 06", "08 0A", "30 80 09", "30 03", "08 51 08", "08 01", "08 42 4B",
                     "30 0F"},
                    12ms},
            0);
}
BENCHMARK(BM_Record_FourPorts_ShortReports)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A line never quiet: every character time used, reports cut at 256 characters.
void BM_Record_FourPorts_NeverQuiet(benchmark::State& state) {
    measure(state, Traffic{{"30 80 09 "}, 0ms}, 256);
}
BENCHMARK(BM_Record_FourPorts_NeverQuiet)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

std::vector<korvex::bench::Figure> figures() {
    using korvex::bench::Figure;
    std::vector<Figure> result;
    for (const char* run : {"BM_Record_FourPorts_ShortReports", "BM_Record_FourPorts_NeverQuiet"}) {
        result.push_back(Figure{std::string(run) + ": CPU of one core at full line rate",
                                {run, "cpu_percent"},
                                {"", "", 1.0},
                                1.0,
                                "%",
                                Figure::Target::Below,
                                1.0});
        result.push_back(Figure{std::string(run) + ": wake-ups while idle, per second",
                                {run, "idle_wakeups"},
                                {run, "idle_seconds"},
                                1.0,
                                "/s",
                                Figure::Target::Below,
                                0.1});
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    return korvex::bench::runWithFigures(argc, argv, figures());
}
