// The device backend on a pseudo-terminal fed at the line's pace (one character every
// 1.04 ms from a feeder thread, as a 9600 baud UART delivers a report): the delay from a
// report's last character to its raw line in the event log at the default report gap, and the
// process's CPU use while the line is idle and at the fastest pace that still frames (reports
// back to back, each followed by just over the gap of quiet).

#include "bus/debugging_values.h"
#include "bus/decoder.h"
#include "bus/event_log.h"
#include "serial/port_control.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace korvex;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kCharTime{1'041'667};
const std::vector<std::string> kReports{"08 50 00", "30 80 09", "08 0A", "30 03", "08 42 15"};

/// A pseudo-terminal, both ends raw; the port opens the slave by its path.
struct PseudoTerminal {
    PseudoTerminal() {
        char name[128] = {};
        openpty(&master, &slave, name, nullptr, nullptr);
        path = name;
        for (const int fd : {master, slave}) {
            termios raw{};
            tcgetattr(fd, &raw);
            cfmakeraw(&raw);
            tcsetattr(fd, TCSANOW, &raw);
        }
    }
    ~PseudoTerminal() {
        ::close(master);
        ::close(slave);
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

void sleepUntil(Clock::time_point when) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec at{static_cast<time_t>(ns / 1'000'000'000),
                      static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

/// Writes `count` reports at the line's pace, `quiet` after each; notes each report's end.
class Feeder {
public:
    Feeder(int fd, int count, std::chrono::milliseconds quiet,
           const std::vector<std::string>& reports = kReports)
        : m_thread([this, fd, count, quiet, &reports] {
            Clock::time_point next = Clock::now() + quiet;
            for (int i = 0; i < count; ++i) {
                const std::string& report = reports[static_cast<std::size_t>(i) % reports.size()];
                for (std::size_t c = 0; c < report.size(); ++c) {
                    sleepUntil(next);
                    [[maybe_unused]] const ssize_t n = ::write(fd, &report[c], 1);
                    if (c + 1 < report.size())
                        next += std::chrono::duration_cast<Clock::duration>(kCharTime);
                }
                {
                    const std::lock_guard lock(m_mutex);
                    m_ends.push_back(Clock::now());
                }
                next += quiet;
            }
            timespec own{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
            m_cpuSeconds =
                static_cast<double>(own.tv_sec) + static_cast<double>(own.tv_nsec) * 1e-9;
            m_done = true;
        }) {}
    ~Feeder() { m_thread.join(); }
    bool done() const { return m_done; }
    /// The feeder's own CPU time, once done (left out of the figures: it stands for the board).
    double cpuSeconds() const { return m_cpuSeconds; }
    std::vector<Clock::time_point> ends() {
        const std::lock_guard lock(m_mutex);
        return m_ends;
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<double> m_cpuSeconds{0.0};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_ends;
    std::thread m_thread;
};

/// Notes when each raw line reached the log.
class TimedLog : public EventLog, public DebuggingValues {
public:
    void append(std::string_view line) override {
        characters += line.size();
        if (std::find(kReports.begin(), kReports.end(), line) != kReports.end()) {
            rawLines.emplace_back(line);
            times.push_back(Clock::now());
        }
    }
    void setRow(int, std::string_view) override {}
    std::vector<std::string> rawLines;
    std::vector<Clock::time_point> times;
    std::size_t characters = 0;
};

/// Context switches of every thread of the process so far: each wake-up from a wait is one.
long contextSwitches() {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string key;
        while (status >> key) {
            long value = 0;
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                status >> value;
                total += value;
            }
        }
    }
    return total;
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Runs the event loop until `done` (checked every 20 ms) or `limit`.
void runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Link {
    explicit Link(const std::string& path)
        : port(PortMap{DevicePort{path}, SimPort{}})
        , decoder(port, log, log) {
        port.setOnComm([this] { decoder.ProcessReceived(); });
        port.setPortOpen(true);
    }
    PortControl port;
    TimedLog log;
    Decoder decoder;
};

void BM_DelayToRawLine(benchmark::State& state) {
    constexpr int kCount = 100;
    for (auto _ : state) {
        PseudoTerminal pty;
        Link link(pty.path);
        Feeder feeder(pty.master, kCount, 40ms);
        runUntil([&] { return link.log.times.size() >= static_cast<std::size_t>(kCount); }, 30s);
        const std::vector<Clock::time_point> ends = feeder.ends();
        if (link.log.times.size() != ends.size()) {
            state.SkipWithError("reports were merged, cut or lost");
            return;
        }
        std::vector<double> delays;
        for (std::size_t i = 0; i < ends.size(); ++i)
            delays.push_back(
                std::chrono::duration<double, std::milli>(link.log.times[i] - ends[i]).count());
        std::sort(delays.begin(), delays.end());
        state.counters["delay_p50_ms"] = delays[delays.size() / 2];
        state.counters["delay_p99_ms"] = delays[delays.size() * 99 / 100];
        state.counters["delay_max_ms"] = delays.back();
    }
}
BENCHMARK(BM_DelayToRawLine)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CpuIdle(benchmark::State& state) {
    for (auto _ : state) {
        PseudoTerminal pty;
        Link link(pty.path);
        const double before = processCpuSeconds();
        const long switchesBefore = contextSwitches();
        QEventLoop loop;
        QTimer::singleShot(2s, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_percent_idle"] = (processCpuSeconds() - before) / 2.0 * 100.0;
        // The one wake-up of the 2 s timer itself is in the count.
        state.counters["wakeups_per_s_idle"] =
            static_cast<double>(contextSwitches() - switchesBefore) / 2.0;
    }
}
BENCHMARK(BM_CpuIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CpuAtFullPace(benchmark::State& state) {
    constexpr int kCount = 150;
    for (auto _ : state) {
        PseudoTerminal pty;
        Link link(pty.path);
        const double before = processCpuSeconds();
        const auto start = Clock::now();
        Feeder feeder(pty.master, kCount, 11ms);
        runUntil([&] { return feeder.done(); }, 30s);
        runUntil([] { return false; }, 50ms);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu_percent"] =
            (processCpuSeconds() - before - feeder.cpuSeconds()) / seconds * 100.0;
        state.counters["reports_per_s"] = static_cast<double>(link.log.times.size()) / seconds;
        // With 1 ms to spare over the gap, a reader thread woken late on a busy machine
        // can see two reports as one.
        state.counters["reports_merged"] =
            static_cast<double>(kCount) - static_cast<double>(link.log.rawLines.size());
    }
}
BENCHMARK(BM_CpuAtFullPace)->Iterations(1)->Unit(benchmark::kMillisecond);

// The line without any quiet: 960 characters a second, cut into reports of 256.
void BM_CpuAtFullLineRate(benchmark::State& state) {
    const std::vector<std::string> stream{std::string(2880, 'G')};
    for (auto _ : state) {
        PseudoTerminal pty;
        Link link(pty.path);
        const double before = processCpuSeconds();
        const auto start = Clock::now();
        Feeder feeder(pty.master, 1, 0ms, stream);
        runUntil([&] { return feeder.done() && link.log.characters >= stream[0].size(); }, 30s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu_percent"] =
            (processCpuSeconds() - before - feeder.cpuSeconds()) / seconds * 100.0;
        state.counters["chars_per_s"] = static_cast<double>(link.log.characters) / seconds;
    }
}
BENCHMARK(BM_CpuAtFullLineRate)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
