// korvex-record's cost beside its peers, all three at the same time, each on four lines of its
// own fed on the same schedule: CPU time of the recorder's processes (their own threads; the
// feeders are threads of the bench) while the pseudo-terminals carry reports at the line's full
// pace, each fed by a board of its own, and their wake-ups while the lines are idle. The peers:
// four `tio -t -l --log-file` processes, each given its pty's path and an empty HOME (what a user
// runs instead, without report boundaries or a time per report), and the one-thread epoll floor
// (korvex_bench_record_floor). KORVEX_BENCH_RECORD names another build's korvex-record to measure
// instead of this tree's.

#include "bench/support/figure_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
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

/// CPU time (ns) and context switches of every thread of the processes, from /proc; the main
/// thread's CPU time apart (for korvex-record, the Qt event loop's).
struct ProcessFigures {
    double cpuNs = 0;
    double mainCpuNs = 0;
    double switches = 0;
};

void addProcessFigures(pid_t pid, ProcessFigures& figures) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        double runNs = 0;
        schedstat >> runNs;
        figures.cpuNs += runNs;
        if (std::to_string(pid) == entry->d_name)
            figures.mainCpuNs += runNs;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                figures.switches += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        }
    }
    closedir(dir);
}

ProcessFigures processFigures(const std::vector<pid_t>& pids) {
    ProcessFigures figures;
    for (const pid_t pid : pids)
        addProcessFigures(pid, figures);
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

/// Who records the four lines.
enum class Subject { Korvex, Tio, Floor };

/// The processes recording the lines, and where the bench finds what they recorded.
struct Recording {
    std::vector<pid_t> pids;
    /// A file with a "raw" member per report (korvex-record's events file, the floor's output),
    /// or empty when the subject keeps no report boundaries (tio).
    std::string eventsFile;
    /// The ptys tio takes as its terminal; the bench drains them.
    std::vector<Pty> terminals;
};

pid_t spawnProcess(const std::vector<std::string>& arguments, const std::string& errors,
                   char** environment, int terminal = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (terminal >= 0) {
        posix_spawn_file_actions_adddup2(&actions, terminal, 0);
        posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

/// Starts `subject` on the ptys, its files in `folder`; an empty result when it cannot start.
Recording startRecording(Subject subject, const std::vector<Pty>& ptys, const std::string& folder) {
    Recording recording;
    const std::string errors = folder + "/stderr";
    if (subject == Subject::Korvex) {
        const char* otherRecorder = std::getenv("KORVEX_BENCH_RECORD");
        std::vector<std::string> arguments{otherRecorder ? otherRecorder : KORVEX_RECORD};
        for (const Pty& pty : ptys)
            arguments.insert(arguments.end(), {"--port", pty.path});
        recording.eventsFile = folder + "/events.jsonl";
        arguments.insert(arguments.end(), {"--log-file", folder + "/capture.log", "--events",
                                           recording.eventsFile, "--quiet"});
        recording.pids.push_back(spawnProcess(arguments, errors, environ));
    } else if (subject == Subject::Floor) {
        recording.eventsFile = folder + "/floor.jsonl";
        std::vector<std::string> arguments{RECORD_FLOOR, recording.eventsFile};
        for (const Pty& pty : ptys)
            arguments.push_back(pty.path);
        recording.pids.push_back(spawnProcess(arguments, errors, environ));
    } else {
        // Each tio on a terminal of its own (a pty the bench drains), with an empty HOME: no
        // configuration file of the user's is read.
        const std::string home = folder + "/home";
        mkdir(home.c_str(), 0700);
        std::string homeVariable = "HOME=" + home;
        std::string pathVariable = "PATH=/usr/bin:/bin";
        std::string termVariable = "TERM=xterm";
        char* environment[] = {homeVariable.data(), pathVariable.data(), termVariable.data(),
                               nullptr};
        for (std::size_t i = 0; i < ptys.size(); ++i) {
            recording.terminals.push_back(makePty());
            const std::string log = folder + "/tio" + std::to_string(i) + ".log";
            recording.pids.push_back(
                spawnProcess({"tio", "-b", "9600", "-t", "-l", "--log-file", log, ptys[i].path},
                             errors, environment, recording.terminals.back().slave));
        }
    }
    if (std::find(recording.pids.begin(), recording.pids.end(), -1) != recording.pids.end())
        recording.pids.clear();
    return recording;
}

/// Reads what tio writes to its terminal until `stop`, so that it never waits for room.
void drainTerminals(const std::vector<Pty>& terminals, const std::atomic<bool>& stop) {
    std::vector<pollfd> readable;
    for (const Pty& terminal : terminals)
        readable.push_back(pollfd{terminal.master, POLLIN, 0});
    char buffer[4096];
    while (!stop) {
        if (poll(readable.data(), readable.size(), 50) <= 0)
            continue;
        for (const pollfd& ready : readable)
            if (ready.revents & POLLIN)
                (void)::read(ready.fd, buffer, sizeof buffer);
    }
}

void removeFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                std::remove((folder + "/" + entry->d_name).c_str());
        closedir(dir);
    }
    const std::string home = folder + "/home";
    rmdir(home.c_str());
    rmdir(folder.c_str());
}

const char* subjectName(Subject subject) {
    switch (subject) {
    case Subject::Korvex:
        return "korvex";
    case Subject::Tio:
        return "tio";
    case Subject::Floor:
        return "floor";
    }
    return "";
}

/// One recorder of the run: its four lines, its files, what its feeders sent.
struct Side {
    Subject subject = Subject::Korvex;
    std::string folder;
    std::vector<Pty> ptys;
    Recording recording;
    std::vector<Sent> sent = std::vector<Sent>(kPorts);
    ProcessFigures busyStart, busyEnd, idleStart, idleEnd;
};

void closePtys(std::vector<Pty>& ptys) {
    for (Pty& pty : ptys) {
        ::close(pty.master);
        ::close(pty.slave);
    }
    ptys.clear();
}

/// Ends the side's processes; gives whether each exited 0 (tio ends by the signal itself).
bool stopSide(Side& side) {
    bool exitedWell = true;
    for (const pid_t pid : side.recording.pids) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (side.subject != Subject::Tio && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
            exitedWell = false;
    }
    side.recording.pids.clear();
    return exitedWell;
}

void removeSide(Side& side) {
    closePtys(side.ptys);
    closePtys(side.recording.terminals);
    if (!side.folder.empty())
        removeFolder(side.folder);
}

/// One run: korvex-record, four tio and the floor at the same time, each on four ptys of its
/// own fed on the same schedule, so that what the machine does meanwhile (other load, its
/// clock) weighs on the three alike. Feeds them for kBusyWindow after a warm-up, then leaves
/// them idle for kIdleWindow. Fails the run when an events file (korvex-record's, the floor's)
/// does not hold every character sent; counts the reports it holds beyond or short of those
/// sent (`cutEvery` > 0: one per that many characters sent, the reports of a line without
/// quiet). Counters are per recorder: korvex_*, tio_*, floor_*.
void measure(benchmark::State& state, const Traffic& traffic, std::size_t cutEvery) {
    std::vector<Side> sides;
    for (const Subject subject : {Subject::Korvex, Subject::Tio, Subject::Floor})
        sides.emplace_back().subject = subject;
    const auto fail = [&](const char* why) {
        for (Side& side : sides) {
            stopSide(side);
            removeSide(side);
        }
        state.SkipWithError(why);
    };
    for (Side& side : sides) {
        char folderTemplate[] = "/tmp/korvex-record-bench-XXXXXX";
        const char* made = mkdtemp(folderTemplate);
        if (!made)
            return fail("mkdtemp failed");
        side.folder = made;
        for (std::size_t i = 0; i < kPorts; ++i) {
            side.ptys.push_back(makePty());
            if (side.ptys.back().path.empty())
                return fail("openpty failed");
        }
        side.recording = startRecording(side.subject, side.ptys, side.folder);
        if (side.recording.pids.empty())
            return fail("cannot start a recorder");
    }
    std::atomic<bool> drained = false;
    std::thread drainer([&] { drainTerminals(sides[1].recording.terminals, drained); });

    double busySeconds = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(500ms);
        const auto feedFrom = Clock::now();
        const auto busyFrom = feedFrom + kWarmUp;
        const auto busyUntil = busyFrom + kBusyWindow;
        std::vector<std::thread> feeders;
        for (Side& side : sides)
            for (std::size_t port = 0; port < kPorts; ++port) {
                // Out of step: each board starts a fraction of a character time after the
                // last, at another report of the cycle.
                const auto start = feedFrom + port * kCharacterTime / kPorts;
                feeders.emplace_back([&, port, start] {
                    side.sent[port] = feed(side.ptys[port], traffic, port * 3, start, busyUntil);
                });
            }
        std::this_thread::sleep_until(busyFrom);
        for (Side& side : sides)
            side.busyStart = processFigures(side.recording.pids);
        std::this_thread::sleep_until(busyUntil);
        for (Side& side : sides)
            side.busyEnd = processFigures(side.recording.pids);
        busySeconds = std::chrono::duration<double>(Clock::now() - busyFrom).count();
        for (std::thread& feeder : feeders)
            feeder.join();

        // The last report's gap and its writing pass before the idle window starts.
        std::this_thread::sleep_for(1s);
        for (Side& side : sides)
            side.idleStart = processFigures(side.recording.pids);
        std::this_thread::sleep_for(kIdleWindow);
        for (Side& side : sides)
            side.idleEnd = processFigures(side.recording.pids);
        state.SetIterationTime(busySeconds);
    }

    const double fedSeconds = busySeconds + std::chrono::duration<double>(kWarmUp).count();
    state.counters["idle_seconds"] = std::chrono::duration<double>(kIdleWindow).count();
    std::string failure;
    for (Side& side : sides) {
        const bool exitedWell = stopSide(side);
        const std::string name = subjectName(side.subject);
        const auto counter = [&](const std::string& what, double value) {
            state.counters[name + "_" + what] = value;
        };
        std::size_t characters = 0;
        std::size_t reports = 0;
        std::size_t expected = 0;
        for (const Sent& port : side.sent) {
            characters += port.characters;
            reports += port.reports;
            expected += cutEvery > 0 ? (port.characters + cutEvery - 1) / cutEvery : port.reports;
        }
        counter("cpu_percent",
                (side.busyEnd.cpuNs - side.busyStart.cpuNs) / 1e9 / busySeconds * 100);
        counter("main_thread_cpu_percent",
                (side.busyEnd.mainCpuNs - side.busyStart.mainCpuNs) / 1e9 / busySeconds * 100);
        counter("wakeups_per_s_busy",
                (side.busyEnd.switches - side.busyStart.switches) / busySeconds);
        counter("idle_wakeups", side.idleEnd.switches - side.idleStart.switches);
        counter("idle_cpu_ms", (side.idleEnd.cpuNs - side.idleStart.cpuNs) / 1e6);
        counter("reports_per_s", static_cast<double>(reports) / fedSeconds);
        counter("chars_per_s_per_port", static_cast<double>(characters) / kPorts / fedSeconds);
        counter("reports_sent", static_cast<double>(expected));
        if (!side.recording.eventsFile.empty()) {
            const EventsRead recorded = readEvents(side.recording.eventsFile);
            counter("events_lines", static_cast<double>(recorded.lines));
            // Above 0: reports run together, a quiet that the recorder saw shorter than the
            // gap (its reader woke late, on a loaded machine).
            counter("reports_joined",
                    static_cast<double>(expected) - static_cast<double>(recorded.lines));
            if (!exitedWell && failure.empty())
                failure = name + " did not exit 0 on SIGTERM";
            else if (recorded.characters != characters && failure.empty())
                failure = name + "'s events file holds " + std::to_string(recorded.characters) +
                          " characters of the " + std::to_string(characters) + " sent";
        }
    }
    drained = true;
    drainer.join();
    for (Side& side : sides)
        removeSide(side);
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
}

// Reports of the board's own kinds (5 and 8 characters) as close together as the default
// report gap lets them be: the most reports a second the line can carry.
const Traffic kShortReports{
    {"08 50 06", "08 0A", "30 80 09", "30 03", "08 51 08", "08 01", "08 42 4B", "30 0F"}, 12ms};
// A line never quiet: every character time used, reports cut at 256 characters.
const Traffic kNeverQuiet{{"30 80 09 "}, 0ms};

void BM_FourPorts_ShortReports(benchmark::State& state) {
    measure(state, kShortReports, 0);
}
void BM_FourPorts_NeverQuiet(benchmark::State& state) {
    measure(state, kNeverQuiet, 256);
}
BENCHMARK(BM_FourPorts_ShortReports)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FourPorts_NeverQuiet)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

std::vector<korvex::bench::Figure> figures() {
    using korvex::bench::Figure;
    std::vector<Figure> result;
    for (const std::string traffic : {"ShortReports", "NeverQuiet"}) {
        const std::string run = "BM_FourPorts_" + traffic;
        // The targets hold for the most reports a second; a line never quiet is shown too.
        const bool targeted = traffic == "ShortReports";
        result.push_back(Figure{traffic + ": CPU, korvex-record / four tio",
                                {run, "korvex_cpu_percent"},
                                {run, "tio_cpu_percent"},
                                1.0,
                                "x",
                                targeted ? Figure::Target::Below : Figure::Target::None,
                                1.0});
        result.push_back(Figure{traffic + ": CPU, korvex-record / one-thread epoll floor",
                                {run, "korvex_cpu_percent"},
                                {run, "floor_cpu_percent"},
                                1.0,
                                "x",
                                targeted ? Figure::Target::Below : Figure::Target::None,
                                1.2});
        result.push_back(Figure{traffic + ": korvex-record's wake-ups while idle, per second",
                                {run, "korvex_idle_wakeups"},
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
