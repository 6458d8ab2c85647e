// Framing under load: the real korvex-record while every core runs two busy loops at normal
// priority. On a pseudo-terminal, a feeder thread at real-time priority (SCHED_FIFO, where
// permitted) plays the board at the line's pace; the events file must hold each report whole,
// stamped with the arrival of its first character. Over the network, korvex-board-sim sends
// through a proxy that holds each piece a random 0-30 ms in order; every report must be whole.
// KORVEX_BENCH_RECORD names another build's korvex-record to measure instead of this tree's;
// KORVEX_BENCH_NICE runs it under `nice -n VALUE`.

#include "bench/support/figure_reporter.h"
#include "tests/support/jitter_proxy.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <pty.h>
#include <random>
#include <sched.h>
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
using Wall = std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kCharacterTime{1'041'667};
/// Reports fed on the pty: at 30-60 ms of quiet and about 7 characters each, about 30 s.
constexpr std::size_t kPtyReports = 600;
/// How long the board simulator sends through the proxy.
constexpr auto kNetworkRun = 15s;
/// How late a feeder's character may be and still count as on time.
constexpr auto kFeederSlack = 500us;

const std::vector<std::string> kReports = {"08 50 00", "30 80 09", "08 0B",          "30 06 09",
                                           "08 52 06", "30 03",    "08 42 15",       "30 90",
                                           "08 51 08", "08 0A",    "30 09 09 30 90", "08 53 02"};

/// Two busy loops per core, each a child process that ends by itself at `until`; stopped by
/// their pids.
class BusyLoops {
public:
    explicit BusyLoops(Clock::time_point until) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < 2 * cores; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                while (Clock::now() < until) {
                }
                _exit(0);
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    std::size_t count() const { return m_pids.size(); }

private:
    std::vector<pid_t> m_pids;
};

bool makeRealTime() {
    sched_param param{};
    param.sched_priority = 50;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

std::string recorderPath() {
    const char* other = std::getenv("KORVEX_BENCH_RECORD");
    return other ? other : KORVEX_RECORD;
}

/// Starts `arguments` (the program first) with stdout and stderr into `output`; 0 on failure.
pid_t spawn(std::vector<std::string> arguments, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

/// korvex-record on `port` writing `events`, under nice when asked.
pid_t startRecorder(const std::string& port, const std::string& events, const std::string& output) {
    std::vector<std::string> arguments;
    if (const char* nice = std::getenv("KORVEX_BENCH_NICE"))
        arguments = {"nice", "-n", nice};
    for (const std::string& argument : {recorderPath(), std::string("--port"), port,
                                        std::string("--events"), events, std::string("--quiet")})
        arguments.push_back(argument);
    return spawn(arguments, output);
}

bool stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Event {
    std::string raw;
    /// The stamp, milliseconds since the epoch.
    std::int64_t ms = 0;
};

/// The stamp "YYYY-MM-DDTHH:MM:SS.mmm" in local time, as milliseconds since the epoch.
std::int64_t stampMs(const std::string& text) {
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000 + ms;
}

std::string field(const std::string& line, std::string_view name) {
    const std::string key = "\"" + std::string(name) + "\":\"";
    const std::size_t from = line.find(key);
    if (from == std::string::npos)
        return {};
    const std::size_t start = from + key.size();
    return line.substr(start, line.find('"', start) - start);
}

std::vector<Event> readEvents(const std::string& path) {
    std::vector<Event> events;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        events.push_back({field(line, "raw"), stampMs(field(line, "time"))});
    return events;
}

/// How the events cut the reports sent: per report, the event that holds it whole, if any.
struct Cut {
    std::size_t whole = 0;
    /// Reports in more than one event.
    std::size_t split = 0;
    /// Reports sharing an event with another.
    std::size_t merged = 0;
    /// Per report, the index of the event that is exactly it, or -1.
    std::vector<long> eventOf;
    bool sameCharacters = false;
};

Cut cut(const std::vector<std::string>& sent, const std::vector<Event>& events) {
    Cut result;
    std::string sentText;
    std::vector<std::size_t> starts;
    for (const std::string& report : sent) {
        starts.push_back(sentText.size());
        sentText += report;
    }
    std::string eventText;
    std::vector<std::size_t> eventStarts;
    for (const Event& event : events) {
        eventStarts.push_back(eventText.size());
        eventText += event.raw;
    }
    result.sameCharacters = eventText == sentText;
    result.eventOf.assign(sent.size(), -1);
    std::size_t e = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::size_t begin = starts[i];
        const std::size_t end = begin + sent[i].size();
        while (e + 1 < events.size() && eventStarts[e + 1] <= begin)
            ++e;
        if (e >= events.size())
            break;
        const std::size_t eventEnd = eventStarts[e] + events[e].raw.size();
        if (eventStarts[e] == begin && eventEnd == end) {
            ++result.whole;
            result.eventOf[i] = static_cast<long>(e);
        } else if (eventEnd < end) {
            ++result.split;
        } else {
            ++result.merged;
        }
    }
    return result;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

std::string tempFolder() {
    char folderTemplate[] = "/tmp/korvex-framing-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    return folder ? folder : "";
}

void removeFolder(const std::string& folder, const std::vector<std::string>& files) {
    for (const std::string& file : files)
        std::remove((folder + "/" + file).c_str());
    rmdir(folder.c_str());
}

void setCutCounters(benchmark::State& state, const Cut& result, std::size_t reports) {
    const double per1000 = 1000.0 / static_cast<double>(std::max<std::size_t>(reports, 1));
    state.counters["reports"] = static_cast<double>(reports);
    state.counters["whole"] = static_cast<double>(result.whole);
    state.counters["split_per_1000"] = static_cast<double>(result.split) * per1000;
    state.counters["merged_per_1000"] = static_cast<double>(result.merged) * per1000;
    state.counters["not_whole_per_1000"] = static_cast<double>(reports - result.whole) * per1000;
}

// The board on a pty, the feeder at real-time priority, every core busy twice over.
void BM_Framing_PtyUnderLoad(benchmark::State& state) {
    const std::string folder = tempFolder();
    int master = -1;
    int slave = -1;
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (folder.empty() || openpty(&master, &slave, name, &raw, nullptr) != 0) {
        state.SkipWithError("no pty or folder");
        return;
    }
    const std::string events = folder + "/events.jsonl";
    const std::string output = folder + "/output";

    std::mt19937 random(20);
    std::uniform_int_distribution<int> pause(30, 60);
    std::vector<std::string> sent;
    std::vector<std::chrono::milliseconds> pauses;
    for (std::size_t i = 0; i < kPtyReports; ++i) {
        sent.push_back(kReports[i % kReports.size()]);
        pauses.push_back(std::chrono::milliseconds(pause(random)));
    }
    std::vector<double> firstSentMs(sent.size());
    bool realTime = false;
    std::size_t lateCharacters = 0;

    for (auto _ : state) {
        const pid_t recorder = startRecorder(name, events, output);
        if (recorder == 0) {
            state.SkipWithError("cannot start korvex-record");
            return;
        }
        std::this_thread::sleep_for(1s);
        const BusyLoops load(Clock::now() + 60s);
        std::this_thread::sleep_for(500ms);
        std::thread feeder([&] {
            realTime = makeRealTime();
            auto next = Clock::now();
            for (std::size_t i = 0; i < sent.size(); ++i) {
                next += pauses[i];
                bool first = true;
                for (const char c : sent[i]) {
                    std::this_thread::sleep_until(next);
                    if (::write(master, &c, 1) != 1)
                        return;
                    const auto written = Clock::now();
                    if (first)
                        firstSentMs[i] = std::chrono::duration<double, std::milli>(
                                             Wall::now().time_since_epoch())
                                             .count();
                    first = false;
                    if (written - next > kFeederSlack)
                        ++lateCharacters;
                    // Never faster than the line, however late the feeder woke.
                    next = std::max(next, written) + kCharacterTime;
                }
            }
        });
        feeder.join();
        std::this_thread::sleep_for(1500ms);
        state.counters["busy_loops"] = static_cast<double>(load.count());
        if (!stop(recorder))
            state.SkipWithError("korvex-record did not exit 0 on SIGTERM");
    }

    const std::vector<Event> recorded = readEvents(events);
    const Cut result = cut(sent, recorded);
    setCutCounters(state, result, sent.size());
    std::vector<double> errors;
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (result.eventOf[i] >= 0)
            errors.push_back(static_cast<double>(recorded[result.eventOf[i]].ms) -
                             std::floor(firstSentMs[i]));
    state.counters["stamp_error_p50_ms"] = percentile(errors, 0.50);
    state.counters["stamp_error_p99_ms"] = percentile(errors, 0.99);
    state.counters["stamp_error_max_ms"] = percentile(errors, 1.0);
    state.counters["feeder_realtime"] = realTime ? 1 : 0;
    state.counters["feeder_late_chars"] = static_cast<double>(lateCharacters);
    if (!result.sameCharacters)
        state.SkipWithError("the events file does not hold exactly the characters sent");
    ::close(master);
    ::close(slave);
    removeFolder(folder, {"events.jsonl", "output"});
}
BENCHMARK(BM_Framing_PtyUnderLoad)->Iterations(1)->Unit(benchmark::kSecond);

/// The "listening on 127.0.0.1:PORT" port korvex-board-sim printed into `output`, waited for
/// up to 5 s.
int listeningPort(const std::string& output) {
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        const std::size_t at = all.find("listening on 127.0.0.1:");
        if (at != std::string::npos && all.find('\n', at) != std::string::npos)
            return std::atoi(all.c_str() + at + 23);
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

// korvex-board-sim (one character per segment at the line's pace) through a proxy that holds
// each piece 0-30 ms in order, every core busy twice over.
void BM_Framing_JitteredNetworkUnderLoad(benchmark::State& state) {
    const std::string folder = tempFolder();
    if (folder.empty()) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string scenario = folder + "/scenario";
    {
        std::ofstream out(scenario);
        for (std::size_t i = 0; i < kReports.size(); ++i)
            out << "pause " << 30 + 15 * (i % 3) << "\n" << kReports[i] << "\n";
    }
    const std::string events = folder + "/events.jsonl";
    const pid_t sim = spawn({KORVEX_BOARD_SIM, "--listen", "127.0.0.1:0", "--scenario", scenario},
                            folder + "/sim");
    const int simPort = sim ? listeningPort(folder + "/sim") : 0;
    if (simPort == 0) {
        state.SkipWithError("korvex-board-sim did not start");
        if (sim)
            stop(sim);
        return;
    }
    std::vector<Event> recorded;
    for (auto _ : state) {
        const korvex::test::JitterProxy proxy(static_cast<std::uint16_t>(simPort), 30ms);
        const BusyLoops load(Clock::now() + kNetworkRun + 20s);
        const pid_t recorder = startRecorder("rfc2217://127.0.0.1:" + std::to_string(proxy.port()),
                                             events, folder + "/output");
        std::this_thread::sleep_for(kNetworkRun);
        state.counters["busy_loops"] = static_cast<double>(load.count());
        if (!stop(recorder))
            state.SkipWithError("korvex-record did not exit 0 on SIGTERM");
    }
    stop(sim);
    recorded = readEvents(events);
    // The last event may be a report cut short by the stop; the loop starts with the
    // connection, at the first report.
    if (!recorded.empty())
        recorded.pop_back();
    std::size_t at = 0;
    while (!recorded.empty() && at < kReports.size() && !recorded[0].raw.starts_with(kReports[at]))
        ++at;
    std::vector<std::string> sent;
    std::size_t characters = 0;
    for (const Event& event : recorded)
        characters += event.raw.size();
    for (std::size_t i = at, total = 0; total < characters; ++i) {
        sent.push_back(kReports[i % kReports.size()]);
        total += sent.back().size();
    }
    const Cut result = cut(sent, recorded);
    setCutCounters(state, result, sent.size());
    if (!result.sameCharacters)
        state.SkipWithError("the events do not hold the scenario's characters in order");
    removeFolder(folder, {"scenario", "events.jsonl", "output", "sim"});
}
BENCHMARK(BM_Framing_JitteredNetworkUnderLoad)->Iterations(1)->Unit(benchmark::kSecond);

std::vector<korvex::bench::Figure> figures() {
    using korvex::bench::Figure;
    return {
        Figure{"pty under load: reports split or merged per 1000",
               {"BM_Framing_PtyUnderLoad", "not_whole_per_1000"},
               {"", "", 1.0},
               1.0,
               "",
               Figure::Target::Below,
               0.5},
        Figure{"pty under load: stamp error p99",
               {"BM_Framing_PtyUnderLoad", "stamp_error_p99_ms"},
               {"", "", 1.0},
               1.0,
               " ms",
               Figure::Target::Below,
               2.0},
        Figure{"jittered network under load: reports split or merged per 1000",
               {"BM_Framing_JitteredNetworkUnderLoad", "not_whole_per_1000"},
               {"", "", 1.0},
               1.0,
               "",
               Figure::Target::Below,
               0.5},
    };
}

} // namespace

int main(int argc, char** argv) {
    return korvex::bench::runWithFigures(argc, argv, figures());
}
