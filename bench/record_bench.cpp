// korvex-record's cost: CPU time of the recorder process while four pseudo-terminals carry
// reports at the line's full pace, and its wake-ups while the lines are idle.

#include "bench/support/figure_reporter.h"

#include <benchmark/benchmark.h>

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
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPorts = 4;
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

/// CPU time (ns) and context switches of every thread of `pid`, from /proc.
struct ProcessFigures {
    double cpuNs = 0;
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

std::size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    return count;
}

/// Feeds every port `report` at the line's pace, then `quiet`, over and over until `until`;
/// gives the number of reports sent to each port.
std::size_t feed(const std::vector<Pty>& ptys, const std::string& report,
                 std::chrono::milliseconds quiet, Clock::time_point until) {
    std::size_t reports = 0;
    auto next = Clock::now();
    while (next < until) {
        for (const char c : report) {
            std::this_thread::sleep_until(next);
            for (const Pty& pty : ptys)
                if (::write(pty.master, &c, 1) != 1)
                    return reports;
            next += kCharacterTime;
        }
        ++reports;
        next += quiet;
    }
    std::this_thread::sleep_until(next);
    return reports;
}

/// One run: starts the recorder on four ptys, feeds them for kBusyWindow after a warm-up,
/// then leaves them idle for kIdleWindow.
void measure(benchmark::State& state, const std::string& report, std::chrono::milliseconds quiet) {
    char folderTemplate[] = "/tmp/korvex-record-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (!folder) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::vector<Pty> ptys;
    std::vector<std::string> arguments{KORVEX_RECORD};
    for (int i = 0; i < kPorts; ++i) {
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
    const int spawned = posix_spawn(&pid, KORVEX_RECORD, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        state.SkipWithError("cannot start korvex-record");
        return;
    }

    for (auto _ : state) {
        std::this_thread::sleep_for(500ms);
        feed(ptys, report, quiet, Clock::now() + kWarmUp);
        const ProcessFigures busyStart = processFigures(pid);
        const auto busyFrom = Clock::now();
        const std::size_t reports = feed(ptys, report, quiet, busyFrom + kBusyWindow);
        const ProcessFigures busyEnd = processFigures(pid);
        const double busySeconds = std::chrono::duration<double>(Clock::now() - busyFrom).count();

        // The last report's gap and its writing pass before the idle window starts.
        std::this_thread::sleep_for(1s);
        const ProcessFigures idleStart = processFigures(pid);
        std::this_thread::sleep_for(kIdleWindow);
        const ProcessFigures idleEnd = processFigures(pid);
        const double idleSeconds = std::chrono::duration<double>(kIdleWindow).count();

        state.SetIterationTime(busySeconds);
        state.counters["cpu_percent"] = (busyEnd.cpuNs - busyStart.cpuNs) / 1e9 / busySeconds * 100;
        state.counters["reports_per_s"] = static_cast<double>(reports * kPorts) / busySeconds;
        state.counters["chars_per_s_per_port"] =
            static_cast<double>(reports * (report.size())) / busySeconds;
        state.counters["wakeups_per_s_busy"] =
            (busyEnd.switches - busyStart.switches) / busySeconds;
        state.counters["idle_wakeups"] = idleEnd.switches - idleStart.switches;
        state.counters["idle_cpu_ms"] = (idleEnd.cpuNs - idleStart.cpuNs) / 1e6;
        state.counters["idle_seconds"] = idleSeconds;
    }

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::size_t recorded = lineCount(events);
    state.counters["events_lines"] = static_cast<double>(recorded);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("korvex-record did not exit 0 on SIGTERM");
    for (Pty& pty : ptys) {
        ::close(pty.master);
        ::close(pty.slave);
    }
    std::remove(capture.c_str());
    std::remove(events.c_str());
    std::remove(errors.c_str());
    rmdir(folder);
}

// Short reports as close together as the default report gap lets them be: the most reports a
// second the line can carry.
void BM_Record_FourPorts_ShortReports(benchmark::State& state) {
    measure(state, "08 50 00", 12ms);
}
BENCHMARK(BM_Record_FourPorts_ShortReports)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A line never quiet: every character time used, reports cut at 256 characters.
void BM_Record_FourPorts_NeverQuiet(benchmark::State& state) {
    measure(state, "30 80 09 ", 0ms);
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
