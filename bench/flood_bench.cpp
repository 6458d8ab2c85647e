// Flood bench: the real korvex binary and a lean serial monitor as users run them (a
// QPlainTextEdit that appends what each read gives, with a block limit) on one Xvfb display
// the bench starts, each fed by a pseudo-terminal the bench makes (korvex: --port1 /dev/pts/N
// --port2 sim). Per report: CPU (user + system from /proc), repaints (X DAMAGE), wake-ups of
// threads other than the GUI thread, event-loop turns (poll calls of the GUI thread under
// strace, a run of its own). During a flood of 2 million reports: the longest time korvex's
// window left a _NET_WM_PING unanswered and the longest time between two of its repaints. In
// process: CTS-to-frame latency through the port control, link and device backend while the
// event log floods and repaints on the same display (a pty has no modem lines; CTS changes are
// posted as the modem watcher thread posts them).

#include "bench/support/figure_reporter.h"
#include "bench/support/no_cts_wait.h"
#include "bench/support/proc_stats.h"
#include "bench/support/report_feed.h"
#include "bench/support/timed_backend.h"
#include "bench/support/x_probe.h"

#include "bus/comm_event.h"
#include "bus/decoder.h"
#include "bus/port_link.h"
#include "bus/response_frames.h"
#include "serial/backend_factory.h"
#include "serial/port_control.h"
#include "ui/debugging_value_list.h"
#include "ui/event_log_model.h"
#include "ui/event_log_view.h"
#include "ui/receive_slices.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <semaphore>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace korvex::bench;
using namespace std::chrono_literals;

constexpr std::size_t kPacedReports = 750;    // 15 s at one report every 20 ms
constexpr std::size_t kLineRateReports = 900; // about 15 s at the line's full pace
constexpr std::size_t kTurnReports = 200;     // the strace run, at 20 ms
constexpr std::size_t kFloodReports = 2000000;
// Before each measured phase: enough rows that List1's slider is at its smallest, as in use.
// Each report is followed by quiet above the 10 ms report gap, so that each is framed as one
// (reports closer than the gap run together into reports of up to 256 characters: 1000 of
// them 2 ms apart made about 25 rows, and the scroll bar appeared in the measured phase).
constexpr std::size_t kWarmUpReports = 1000;
constexpr auto kWarmUpInterval = 12ms;
// After the warm-up: no thread of the program woken or run for this long counts as still.
constexpr auto kStill = 300ms;
constexpr auto kStillLimit = 30s;
constexpr auto kLineRateGap = 12ms; // quiet between reports, above the 10 ms gap
constexpr auto kFloodLimit = 180s;
constexpr double kByteWireUs = 10.0 / 9600.0 * 1e6;
const char* const kKorvexTitle = "TRIVANE Interface ";
const char* const kBaselineTitle = "korvex bench baseline";

std::string g_display;
pid_t g_xvfb = -1;

pid_t spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

/// Stops a child the bench started, by its id, and reaps it.
void stopChild(pid_t pid, int signal = SIGTERM) {
    if (pid <= 0)
        return;
    kill(pid, signal);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool startXvfb() {
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, displayPipe[1], 3);
    g_xvfb = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                   &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(displayPipe[1]);
    std::string number;
    char c = 0;
    while (::read(displayPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(displayPipe[0]);
    if (g_xvfb < 0 || number.empty())
        return false;
    g_display = ":" + number;
    setenv("DISPLAY", g_display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

enum class Program { Korvex, Baseline };

/// One program under test, on its own pty, watched on the display.
struct Running {
    BenchPty pty;
    pid_t pid = -1;
    XProbe probe{g_display};
    std::string captureFile;

    ~Running() {
        stopChild(pid);
        if (!captureFile.empty())
            std::remove(captureFile.c_str());
    }
};

std::unique_ptr<Running> launch(Program program, std::string& error) {
    auto running = std::make_unique<Running>();
    if (!running->pty.ok() || !running->probe.connected()) {
        error = "no pty or no X connection";
        return nullptr;
    }
    if (program == Program::Korvex) {
        // Another build's korvex (to measure before and after a change) can stand in.
        const char* other = std::getenv("KORVEX_BENCH_KORVEX");
        const std::string binary = other && *other ? other : KORVEX_BINARY;
        running->captureFile = "/tmp/korvex-flood-bench-" + std::to_string(getpid()) + ".log";
        running->pid = spawn({binary, "--port1", running->pty.path(), "--port2", "sim",
                              "--log-file", running->captureFile});
    } else {
        running->pid = spawn({BASELINE_BINARY, running->pty.path()});
    }
    const char* title = program == Program::Korvex ? kKorvexTitle : kBaselineTitle;
    if (running->pid < 0 || !running->probe.watch(running->pid, title, 10s)) {
        error = "the program's window did not show";
        return nullptr;
    }
    // Start-up paints and the splash settle first.
    const auto settled = XProbe::Clock::now() + 1500ms;
    while (XProbe::Clock::now() < settled)
        running->probe.pump(20ms);
    return running;
}

struct PhaseFigures {
    std::size_t reports = 0;
    double cpuMs = 0.0;
    std::uint64_t repaints = 0;
    std::uint64_t rectangles = 0;
    Wakeups wakeups;
};

using Feed = std::function<std::size_t(BenchPty&, const std::atomic<bool>*)>;

/// Runs `feed` on a thread while the display's events are taken, then waits for the last
/// report to be shown.
PhaseFigures measure(Running& running, const Feed& feed) {
    PhaseFigures figures;
    const ProcessSample before = sampleProcess(running.pid);
    const std::uint64_t repaints = running.probe.repaints();
    const std::uint64_t rectangles = running.probe.damageRectangles();
    std::atomic<bool> done = false;
    std::thread feeder([&] {
        figures.reports = feed(running.pty, nullptr);
        done = true;
    });
    while (!done)
        running.probe.pump(5ms);
    feeder.join();
    const auto end = XProbe::Clock::now() + 300ms;
    while (XProbe::Clock::now() < end)
        running.probe.pump(5ms);
    const ProcessSample after = sampleProcess(running.pid);
    figures.cpuMs = after.cpuMs - before.cpuMs;
    figures.repaints = running.probe.repaints() - repaints;
    figures.rectangles = running.probe.damageRectangles() - rectangles;
    figures.wakeups = wakeupsBetween(running.pid, before, after);
    return figures;
}

/// Takes the display's events until no thread of the program has woken or run for kStill (at
/// most kStillLimit); returns whether it went still: what a feed left to show is shown before
/// the next phase starts.
bool waitUntilStill(Running& running) {
    const auto limit = XProbe::Clock::now() + kStillLimit;
    ProcessSample last = sampleProcess(running.pid);
    auto stillSince = XProbe::Clock::now();
    while (XProbe::Clock::now() < limit) {
        running.probe.pump(10ms);
        ProcessSample now = sampleProcess(running.pid);
        if (now.sleeps != last.sleeps || now.cpuMs != last.cpuMs) {
            last = std::move(now);
            stillSince = XProbe::Clock::now();
        } else if (XProbe::Clock::now() - stillSince >= kStill) {
            return true;
        }
    }
    return false;
}

/// Poll calls of the GUI thread (one per event-loop turn) while `feed` runs, counted by
/// strace attached to that thread alone.
double countTurns(Running& running, const Feed& feed, std::size_t& reports) {
    const std::string output = "/tmp/korvex-flood-bench-strace-" + std::to_string(getpid());
    const pid_t strace = spawn({"strace", "-qq", "-c", "-e", "trace=poll,ppoll", "-o", output, "-p",
                                std::to_string(running.pid)});
    if (strace < 0)
        return -1.0;
    const auto attached = XProbe::Clock::now() + 700ms;
    while (XProbe::Clock::now() < attached)
        running.probe.pump(5ms);
    reports = measure(running, feed).reports;
    stopChild(strace, SIGINT);
    std::ifstream summary(output);
    std::string line;
    double calls = 0.0;
    while (std::getline(summary, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.size() >= 5 && (words.back() == "poll" || words.back() == "ppoll"))
            calls += std::stod(words[3]);
    }
    std::remove(output.c_str());
    return calls;
}

void publish(benchmark::State& state, const PhaseFigures& figures) {
    const double reports = static_cast<double>(std::max<std::size_t>(figures.reports, 1));
    state.counters["reports"] = static_cast<double>(figures.reports);
    state.counters["cpu_us_per_report"] = figures.cpuMs * 1000.0 / reports;
    state.counters["repaints_per_report"] = static_cast<double>(figures.repaints) / reports;
    state.counters["rects_per_report"] = static_cast<double>(figures.rectangles) / reports;
    state.counters["other_wakeups_per_report"] =
        static_cast<double>(figures.wakeups.otherThreadWakeups) / reports;
    state.counters["other_threads_woken"] = figures.wakeups.otherThreadsWoken;
    state.counters["gui_wakeups_per_report"] =
        static_cast<double>(figures.wakeups.mainThreadWakeups) / reports;
    // Which threads they were, by name (threads of one name together, their count in brackets).
    std::string named;
    for (const auto& [name, woken] : figures.wakeups.byName) {
        char share[32];
        std::snprintf(share, sizeof share, "%.2f", static_cast<double>(woken.wakeups) / reports);
        named += (named.empty() ? "" : ", ") + name + " " + share + " (" +
                 std::to_string(woken.threads) + ")";
    }
    state.SetLabel("woken per report: " + (named.empty() ? std::string("none") : named));
}

Feed pacedFeed(std::size_t count) {
    return [count](BenchPty& pty, const std::atomic<bool>* stop) {
        return feedPaced(pty, count, 20ms, stop);
    };
}

void runPhase(benchmark::State& state, Program program, const Feed& feed) {
    for (auto _ : state) {
        std::string error;
        const std::unique_ptr<Running> running = launch(program, error);
        if (!running) {
            state.SkipWithError(error.c_str());
            return;
        }
        measure(*running, [](BenchPty& pty, const std::atomic<bool>* stop) {
            return feedPaced(pty, kWarmUpReports, kWarmUpInterval, stop);
        });
        if (!waitUntilStill(*running)) {
            state.SkipWithError("the program did not go still after the warm-up");
            return;
        }
        publish(state, measure(*running, feed));
        std::size_t reports = 0;
        const double turns = countTurns(*running, pacedFeed(kTurnReports), reports);
        state.counters["turns_per_report_20ms"] =
            turns / static_cast<double>(std::max<std::size_t>(reports, 1));
    }
}

void BM_Pace20ms_Korvex(benchmark::State& state) {
    runPhase(state, Program::Korvex, pacedFeed(kPacedReports));
}
void BM_Pace20ms_Baseline(benchmark::State& state) {
    runPhase(state, Program::Baseline, pacedFeed(kPacedReports));
}

Feed lineRateFeed() {
    return [](BenchPty& pty, const std::atomic<bool>* stop) {
        return feedLineRate(pty, kLineRateReports, kLineRateGap, stop);
    };
}
void BM_LineRate_Korvex(benchmark::State& state) {
    runPhase(state, Program::Korvex, lineRateFeed());
}
void BM_LineRate_Baseline(benchmark::State& state) {
    runPhase(state, Program::Baseline, lineRateFeed());
}

/// 2 million reports back to back into korvex while its window is pinged every 5 ms.
void BM_Flood_Korvex(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        const std::unique_ptr<Running> running = launch(Program::Korvex, error);
        if (!running) {
            state.SkipWithError(error.c_str());
            return;
        }
        XProbe& probe = running->probe;
        const std::uint64_t repaints = probe.repaints();
        probe.resetLongest();
        const auto start = XProbe::Clock::now();
        std::atomic<bool> fed = false;
        std::atomic<bool> stop = false;
        std::size_t sent = 0;
        std::thread feeder([&] {
            sent = feedFlood(running->pty, kFloodReports, &stop);
            fed = true;
        });
        auto nextPing = start;
        XProbe::Clock::time_point drained{};
        // Taken when the flood is drained: afterwards nothing changes and nothing repaints.
        double longestWithoutRepaint = 0.0;
        while (XProbe::Clock::now() - start < kFloodLimit) {
            if (XProbe::Clock::now() >= nextPing) {
                probe.ping();
                nextPing += 5ms;
            }
            probe.pump(1ms);
            if (fed && drained == XProbe::Clock::time_point{} && running->pty.unread() == 0) {
                drained = XProbe::Clock::now();
                longestWithoutRepaint = probe.longestRepaintGapMs();
            }
            if (drained != XProbe::Clock::time_point{} && XProbe::Clock::now() - drained > 500ms)
                break;
        }
        stop = true;
        feeder.join();
        state.counters["reports"] = static_cast<double>(sent);
        state.counters["flood_s"] = std::chrono::duration<double>(drained - start).count();
        state.counters["longest_unanswered_ms"] = probe.longestUnansweredMs();
        state.counters["longest_without_repaint_ms"] = longestWithoutRepaint;
        state.counters["repaints"] = static_cast<double>(probe.repaints() - repaints);
        state.counters["pings_answered"] = static_cast<double>(probe.pingsAnswered());
        state.counters["target_ms"] = 50.0;
        if (drained == XProbe::Clock::time_point{})
            state.SkipWithError("the flood was not taken within the limit");
    }
}

/// The port control, link and decoder (in slices) as the main window wires them, over the device
/// backend on a pty wrapped in a TimedBackend, logging into List1's model and view (and the
/// debugging list) shown on the display.
class FloodRig {
public:
    explicit FloodRig(const std::string& path)
        : m_control(korvex::PortMap{korvex::DevicePort{path}, korvex::SimPort{}},
                    [this](const korvex::PortAddress& portAddress) {
                        auto timed =
                            std::make_unique<TimedBackend>(korvex::makeBackend(portAddress));
                        m_backend = timed.get();
                        return timed;
                    })
        , m_decoder(m_control, m_log, m_values)
        , m_receive(m_decoder)
        , m_link(m_control, m_log, m_receive, m_ctsWait) {
        m_view.setModel(&m_log);
        m_view.resize(185, 485);
        m_view.show();
        m_values.resize(145, 69);
        m_values.show();
        m_control.setOnComm([this] {
            if (m_control.commEvent() == korvex::CommEvent::kCtsChange)
                m_backend->noteDispatched();
            m_link.OnComm();
        });
        // While the port is closed the action only fills the pending output.
        m_link.respondToRequestId();
        m_link.startupOpen();
    }

    TimedBackend& backend() { return *m_backend; }

    /// Runs the event loop until `samples` samples have come or `limit` passes.
    bool waitFor(std::size_t samples, std::chrono::milliseconds limit) {
        if (m_backend->samples().size() >= samples)
            return true;
        QEventLoop loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        m_backend->setOnProgress([&] {
            if (m_backend->samples().size() >= samples)
                loop.quit();
        });
        loop.exec();
        m_backend->setOnProgress({});
        return m_backend->samples().size() >= samples;
    }

private:
    korvex::EventLogModel m_log;
    korvex::EventLogView m_view;
    korvex::DebuggingValueList m_values;
    NoCtsWait m_ctsWait;
    TimedBackend* m_backend = nullptr;
    korvex::PortControl m_control;
    korvex::Decoder m_decoder;
    korvex::ReceiveSlices m_receive;
    korvex::PortLink m_link;
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

/// CTS changes answered while 2 million reports flood the same port: only those answered
/// while the flood was still being written count.
void BM_CtsToFrame_UnderFlood(benchmark::State& state) {
    for (auto _ : state) {
        BenchPty pty;
        if (!pty.ok()) {
            state.SkipWithError("openpty failed");
            return;
        }
        FloodRig rig(pty.path());
        std::atomic<bool> fed = false;
        std::atomic<bool> stop = false;
        std::thread feeder([&] {
            feedFlood(pty, kFloodReports, &stop);
            fed = true;
        });
        std::binary_semaphore go(0);
        std::thread injector([&] {
            while (true) {
                go.acquire();
                if (stop)
                    return;
                std::this_thread::sleep_for(300us);
                rig.backend().injectCtsChange();
            }
        });
        std::vector<double> during;
        std::vector<double> duringUntilDispatched;
        std::size_t answered = 0;
        bool lost = false;
        const auto start = Clock::now();
        while (!fed && Clock::now() - start < kFloodLimit) {
            go.release();
            if (!rig.waitFor(answered + 1, 30s) ||
                !pty.readBack(korvex::kPeripheralIdFrame.size(), 5s)) {
                lost = true;
                break;
            }
            ++answered;
            if (!fed) {
                during.push_back(rig.backend().samples().back().total);
                duringUntilDispatched.push_back(rig.backend().samples().back().untilDispatched);
            }
        }
        stop = true;
        go.release();
        injector.join();
        feeder.join();
        state.counters["cts_changes"] = static_cast<double>(during.size());
        state.counters["median_us"] = percentile(during, 0.5);
        state.counters["p99_us"] = percentile(during, 0.99);
        state.counters["max_us"] = percentile(during, 1.0);
        state.counters["dispatch_p99_us"] = percentile(duringUntilDispatched, 0.99);
        state.counters["byte_wire_us"] = kByteWireUs;
        if (lost)
            state.SkipWithError("a CTS change was not answered in time");
    }
}

BENCHMARK(BM_Pace20ms_Korvex)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Pace20ms_Baseline)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LineRate_Korvex)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LineRate_Baseline)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Flood_Korvex)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CtsToFrame_UnderFlood)->Iterations(1)->Unit(benchmark::kSecond);

std::vector<Figure> figures() {
    std::vector<Figure> result;
    result.push_back(Figure{"CPU per report at 20 ms, korvex / lean monitor",
                            {"BM_Pace20ms_Korvex", "cpu_us_per_report"},
                            {"BM_Pace20ms_Baseline", "cpu_us_per_report"},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            0.5});
    result.push_back(Figure{"CPU per report at the line's pace, korvex / lean monitor",
                            {"BM_LineRate_Korvex", "cpu_us_per_report"},
                            {"BM_LineRate_Baseline", "cpu_us_per_report"},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            0.5});
    // Shown, not targeted: the tty reader wakes once per character and once per report for
    // the gap (the report gap is judged from each character's own time).
    for (const char* run : {"BM_Pace20ms_Korvex", "BM_LineRate_Korvex"})
        result.push_back(Figure{std::string(run) + ": other threads' wake-ups per report",
                                {run, "other_wakeups_per_report"},
                                {"", "", 1.0},
                                1.0,
                                "",
                                Figure::Target::None});
    result.push_back(Figure{"Flood: longest unanswered ping / 50 ms",
                            {"BM_Flood_Korvex", "longest_unanswered_ms"},
                            {"BM_Flood_Korvex", "target_ms"},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    result.push_back(Figure{"Flood: CTS-to-frame p99 / one byte's wire time",
                            {"BM_CtsToFrame_UnderFlood", "p99_us"},
                            {"BM_CtsToFrame_UnderFlood", "byte_wire_us"},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    result.push_back(Figure{"Flood: CTS-to-frame median / one byte's wire time",
                            {"BM_CtsToFrame_UnderFlood", "median_us"},
                            {"BM_CtsToFrame_UnderFlood", "byte_wire_us"},
                            1.0,
                            "x",
                            Figure::Target::None});
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (!startXvfb()) {
        std::fprintf(stderr, "korvex_bench_flood: Xvfb did not start\n");
        return 1;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        status = runWithFigures(argc, argv, figures());
    }
    stopChild(g_xvfb);
    return status;
}
