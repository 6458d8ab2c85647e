// Start-up: from process start to the main window shown, with `--port1 sim --port2 sim`,
// offscreen.
//
// Each run starts this program again as a child. The child builds the QApplication and runs
// the program's real start-up as main() does (parseCommandLine, then runProgram); when
// frmBRAXEL has painted for the first time it writes how long that took since its main()
// began to a pipe and ends. The parent times from just before starting the child to the
// pipe's message.

#include "bench/support/figure_reporter.h"

#include "app/command_line.h"
#include "app/program.h"
#include "serial/port_address.h"
#include "serial/port_control.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kChildFlag = "--startup-child";
// Port 2 is the simulated board too, so that nothing can reach a real device.
const std::vector<std::string> kCommandLine{"--port1", "sim", "--port2", "sim"};
constexpr int kRuns = 10;
// A child that has not shown its window by then is ended and the run fails.
constexpr int kChildLimitMs = 10000;

/// Reports the first paint of the main window to the pipe and ends the process.
class ShownWatcher : public QObject {
public:
    ShownWatcher(int fd, Clock::time_point mainStarted)
        : m_fd(fd)
        , m_mainStarted(mainStarted) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String("frmBRAXEL")) {
            m_seen = true;
            // Reported once this paint has been carried out.
            QTimer::singleShot(0, [this] { report(); });
        }
        return false;
    }

private:
    void report() {
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - m_mainStarted).count();
        char message[64];
        const int length = std::snprintf(message, sizeof message, "%.6f\n", ms);
        if (::write(m_fd, message, static_cast<std::size_t>(length)) != length)
            std::_Exit(3);
        std::_Exit(0);
    }

    int m_fd;
    Clock::time_point m_mainStarted;
    bool m_seen = false;
};

int childMain(int argc, char** argv, int fd, Clock::time_point mainStarted) {
    QApplication app(argc, argv);
    ShownWatcher watcher(fd, mainStarted);
    app.installEventFilter(&watcher);
    // The wiring of the program's main() for this command line.
    const auto parsed = korvex::parseCommandLine(kCommandLine);
    if (!parsed || parsed->action != korvex::CommandLine::Action::Run)
        return 2;
    const korvex::CommandLine& commandLine = *parsed;
    korvex::ProgramSetup setup;
    setup.comInterface = std::make_unique<korvex::PortControl>(commandLine.ports);
    setup.portAddresses = {korvex::portAddressText(commandLine.ports.port1),
                           korvex::portAddressText(commandLine.ports.port2)};
    return korvex::runProgram(std::move(setup));
}

struct RunResult {
    double processToShownMs = 0.0;
    double mainToShownMs = 0.0;
};

/// Starts the child, waits for its message (bounded), reaps it. Empty error when it worked.
std::string runChild(const char* self, RunResult& result) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    // The write end goes to the child under a fixed number; the read end stays here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    std::string flag = kChildFlag;
    std::string fdText = "3";
    std::string program = self;
    char* childArgv[] = {program.data(), flag.data(), fdText.data(), nullptr};

    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*entry);
    std::vector<char*> childEnv;
    for (std::string& entry : env)
        childEnv.push_back(entry.data());
    childEnv.push_back(nullptr);

    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, childArgv, childEnv.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::string("posix_spawn: ") + std::strerror(spawned);
    }

    std::string message;
    std::string error;
    const auto deadline = start + std::chrono::milliseconds(kChildLimitMs);
    while (message.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            error = "the main window was not shown in time";
            break;
        }
        pollfd ready{pipeFds[0], POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[64];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            error = "the child ended before showing the main window";
            break;
        }
        message.append(buffer, static_cast<std::size_t>(n));
    }
    const auto end = Clock::now();
    ::close(pipeFds[0]);
    if (!error.empty())
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!error.empty())
        return error;
    result.processToShownMs = std::chrono::duration<double, std::milli>(end - start).count();
    result.mainToShownMs = std::strtod(message.c_str(), nullptr);
    return {};
}

/// This program's file, to start again as the child.
std::string g_self;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_StartupToMainWindowShown(benchmark::State& state) {
    std::vector<double> processToShown;
    std::vector<double> mainToShown;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            RunResult result;
            const std::string error = runChild(g_self.c_str(), result);
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            processToShown.push_back(result.processToShownMs);
            mainToShown.push_back(result.mainToShownMs);
        }
    }
    state.counters["runs"] = static_cast<double>(processToShown.size());
    state.counters["median_ms"] = median(processToShown);
    state.counters["max_ms"] = *std::max_element(processToShown.begin(), processToShown.end());
    state.counters["min_ms"] = *std::min_element(processToShown.begin(), processToShown.end());
    state.counters["main_to_shown_median_ms"] = median(mainToShown);
}
BENCHMARK(BM_StartupToMainWindowShown)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<korvex::bench::Figure> figures() {
    using korvex::bench::Figure;
    const std::string run = "BM_StartupToMainWindowShown";
    return {
        Figure{"process start to main window shown, median / 300 ms budget",
               {run, "median_ms"},
               {"", "", 300.0},
               1.0,
               "x",
               Figure::Target::Below,
               1.0},
        Figure{"process start to main window shown, slowest / 300 ms budget",
               {run, "max_ms"},
               {"", "", 300.0},
               1.0,
               "x",
               Figure::Target::Below,
               1.0},
        Figure{"main() to shown / process start to shown (medians)",
               {run, "main_to_shown_median_ms"},
               {run, "median_ms"},
               1.0,
               "x",
               Figure::Target::None},
    };
}

} // namespace

int main(int argc, char** argv) {
    const auto mainStarted = Clock::now();
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return childMain(argc, argv, std::atoi(argv[2]), mainStarted);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::perror("readlink /proc/self/exe");
        return 1;
    }
    g_self = self;
    return korvex::bench::runWithFigures(argc, argv, figures());
}
