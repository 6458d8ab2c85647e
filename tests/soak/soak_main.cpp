// Soak run: the simulated board with no pauses between its reports, through the real main
// window (offscreen) and a capture file, for a number of chunks. Then checks that the event
// log holds every chunk once, in order, each followed by what the decoder says of it; that
// the capture file holds every event-log line in order; that no report came with more than
// one receive notification (a report that completes while a receive notification waits joins
// that one, and the decoder takes both) and none was handled inside another; and that the
// resident
// memory grew by at most the lines' bytes, kBytesPerLine a line and kFixedAllowance.
//
//   korvex_soak [--chunks N] [--time-limit SECONDS]   (defaults 1000000 and 3600)
//
// Prints its figures; exits 0 when every check holds, 1 when one fails or time runs out,
// 2 on a bad argument.

#include "tests/soak/counting_port.h"
#include "tests/soak/finite_board.h"
#include "tests/soak/process_memory.h"

#include "app/capture_file.h"
#include "bus/capture_format.h"
#include "bus/code_tables.h"
#include "bus/decoder.h"
#include "serial/port_control.h"
#include "serial/sim/board_model.h"
#include "serial/sim/sim_backend.h"
#include "ui/event_log_model.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

namespace korvex::soak {
namespace {

constexpr std::int64_t kBytesPerLine = 40;
constexpr std::int64_t kFixedAllowance = 16 * 1024 * 1024;
constexpr std::string_view kTallyOverflowLine = "Communications Error, Overflow - 6";

struct Options {
    std::int64_t chunks = 1'000'000;
    int timeLimitSeconds = 3600;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        try {
            if (name == "--chunks")
                options.chunks = std::stoll(value);
            else if (name == "--time-limit")
                options.timeLimitSeconds = std::stoi(value);
            else
                return false;
        } catch (const std::logic_error&) {
            return false;
        }
    }
    return options.chunks > 0 && options.timeLimitSeconds > 0;
}

Scenario withoutPauses(Scenario scenario) {
    for (ScenarioStep& step : scenario)
        step.pause = std::chrono::milliseconds(0);
    return scenario;
}

std::string_view codeHead(std::string_view chunk) {
    std::string_view head = chunk.substr(0, 8);
    while (!head.empty() && head.front() == ' ')
        head.remove_prefix(1);
    while (!head.empty() && head.back() == ' ')
        head.remove_suffix(1);
    return head;
}

/// Walks the event log against the reports the boards passed on; returns an empty text when
/// it holds each once, in order, each followed by its tally error line and message where the
/// decoder gives them, and nothing else.
std::string checkEventLog(const EventLogModel& log, const Scenario& scenario,
                          const BoardTally& tally) {
    std::array<std::int64_t, kDenominationCount> credits{};
    std::size_t line = 0;
    std::size_t open = 0;
    std::size_t step = 0;
    const auto expect = [&](std::string_view text, std::int64_t report) -> bool {
        if (line < log.lineCount() && log.line(line) == text) {
            ++line;
            return true;
        }
        std::fprintf(stderr, "report %lld: line %zu is not \"%.*s\"\n",
                     static_cast<long long>(report), line, static_cast<int>(text.size()),
                     text.data());
        return false;
    };
    for (std::int64_t report = 0; report < tally.reports; ++report) {
        while (open < tally.openedAt.size() && tally.openedAt[open] == report) {
            step = 0;
            ++open;
        }
        const std::string& chunk = scenario[step].report;
        step = (step + 1) % scenario.size();
        if (!expect(chunk, report))
            return "a chunk is missing, out of order or twice";
        const CodeRowMatch match = findCodeRow(codeHead(chunk));
        if (match.credit) {
            auto& count = credits[static_cast<std::size_t>(match.credit->denomination)];
            if (count >= std::numeric_limits<std::int16_t>::max()) {
                if (!expect(kTallyOverflowLine, report))
                    return "a tally overflow without its error line";
            } else {
                ++count;
            }
            if (!expect(match.credit->message, report))
                return "a credit without its message";
        } else if (match.status && !expect(match.status->message, report)) {
            return "a status without its message";
        }
    }
    if (line != log.lineCount())
        return "lines after the last chunk";
    return {};
}

/// Reads the capture file back; returns an empty text when it holds the event log's lines,
/// in order, each whole.
std::string checkCaptureFile(const std::string& path, const EventLogModel& log) {
    std::ifstream file(path, std::ios::binary);
    std::size_t index = 0;
    for (std::string text; std::getline(file, text); ++index) {
        const auto record = parseCaptureLine(text);
        if (!record)
            return "capture line " + std::to_string(index) + " does not parse";
        if (index >= log.lineCount() || record->bytes != log.line(index))
            return "capture line " + std::to_string(index) + " differs from the event log";
    }
    if (index != log.lineCount())
        return "the capture file holds " + std::to_string(index) + " of " +
               std::to_string(log.lineCount()) + " lines";
    return {};
}

int run(const Options& options) {
    QTemporaryDir dir;
    const std::string capturePath = dir.filePath("capture.log").toStdString();
    const Scenario scenario = withoutPauses(builtInScenario());
    BoardTally tally;
    tally.chunks = options.chunks;

    auto portControl = std::make_unique<PortControl>(
        PortMap{SimPort{}, SimPort{}}, [&](const PortAddress&) -> std::unique_ptr<PortBackend> {
            return std::make_unique<FiniteBoard>(scenario, tally);
        });
    portControl->setReportGap(std::chrono::milliseconds(1));
    auto countingPort = std::make_unique<CountingPort>(std::move(portControl));
    const CountingPort& port = *countingPort;
    auto* window = new MainWindow(std::move(countingPort), {"sim", "sim"});
    EventLogModel& log = window->eventLog();
    captureEventLog(log, std::make_unique<CaptureFile>(capturePath));

    const std::int64_t baseResident = residentBytes();
    std::int64_t textBytes = 0;
    std::size_t measuredLines = 0;
    std::int64_t worstExcess = std::numeric_limits<std::int64_t>::min();
    // Where a tenth of the chunks is in: the growth from there on is what each line costs,
    // without what the first lines made Qt set up.
    struct Mark {
        std::int64_t lines = -1;
        std::int64_t textBytes = 0;
        std::int64_t resident = 0;
    } warm;
    const auto measure = [&] {
        for (; measuredLines < log.lineCount(); ++measuredLines)
            textBytes += static_cast<std::int64_t>(log.line(measuredLines).size());
        if (warm.lines < 0 && tally.reports * 10 >= tally.chunks)
            warm = {static_cast<std::int64_t>(measuredLines), textBytes, residentBytes()};
        const std::int64_t allowed =
            textBytes + kBytesPerLine * static_cast<std::int64_t>(measuredLines) + kFixedAllowance;
        worstExcess = std::max(worstExcess, residentBytes() - baseResident - allowed);
    };

    QElapsedTimer clock;
    clock.start();
    window->startupOpen();
    window->showStarted();

    // A loop of its own: quitting the application would close (and so delete) the window.
    QEventLoop loop;
    bool timedOut = false;
    std::int64_t lastNotifications = -1;
    int quietTurns = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clock.elapsed() > options.timeLimitSeconds * 1000LL) {
            timedOut = true;
            loop.quit();
            return;
        }
        // Done once every chunk is out and no notification came for a while.
        if (!tally.finished())
            return;
        quietTurns = port.receiveNotifications() == lastNotifications ? quietTurns + 1 : 0;
        lastNotifications = port.receiveNotifications();
        if (quietTurns >= 20)
            loop.quit();
    });
    watch.start(10);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, measure);
    sampler.start(1000);
    loop.exec();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    measure();
    const std::int64_t endResident = residentBytes();

    std::string failure;
    if (timedOut)
        failure = "time ran out after " + std::to_string(tally.reports) + " chunks";
    else if (tally.mismatches != 0)
        failure = "the board sent something other than its next report";
    else if (port.nested())
        failure = "a notification started inside another";
    else if (port.receiveNotifications() > tally.reports)
        failure = "receive notifications " + std::to_string(port.receiveNotifications()) + " for " +
                  std::to_string(tally.reports) + " chunks";
    else if (port.otherNotifications() != 0)
        failure = "notifications other than receive";
    if (failure.empty())
        failure = checkEventLog(log, scenario, tally);
    if (failure.empty())
        failure = checkCaptureFile(capturePath, log);
    if (failure.empty() && worstExcess > 0)
        failure =
            "resident memory above the allowance by " + std::to_string(worstExcess) + " bytes";

    const auto lines = static_cast<std::int64_t>(log.lineCount());
    std::printf("chunks            %lld in %.1f s (%.0f a second)\n",
                static_cast<long long>(tally.reports), seconds,
                static_cast<double>(tally.reports) / seconds);
    std::printf("event-log lines   %lld, %lld bytes of text\n", static_cast<long long>(lines),
                static_cast<long long>(textBytes));
    std::printf("notifications     %lld receive, %lld other; %lld chunks joined a receive "
                "notification already waiting\n",
                static_cast<long long>(port.receiveNotifications()),
                static_cast<long long>(port.otherNotifications()),
                static_cast<long long>(tally.reports - port.receiveNotifications()));
    std::printf("resident memory   %.1f MiB at start, %.1f MiB at end, %.1f MiB peak\n",
                static_cast<double>(baseResident) / 1048576.0,
                static_cast<double>(endResident) / 1048576.0,
                static_cast<double>(peakResidentBytes()) / 1048576.0);
    if (lines > 0)
        std::printf("growth            %.1f bytes a line beyond its text (allowance %lld)\n",
                    static_cast<double>(endResident - baseResident - textBytes) /
                        static_cast<double>(lines),
                    static_cast<long long>(kBytesPerLine));
    if (warm.lines >= 0 && lines > warm.lines)
        std::printf(
            "                  %.1f bytes a line beyond its text from a tenth of the "
            "chunks on\n",
            static_cast<double>(endResident - warm.resident - (textBytes - warm.textBytes)) /
                static_cast<double>(lines - warm.lines));
    std::printf("result            %s\n", failure.empty() ? "every check holds" : failure.c_str());
    delete window;
    return failure.empty() ? 0 : 1;
}

} // namespace
} // namespace korvex::soak

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvex::soak::Options options;
    if (!korvex::soak::parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: korvex_soak [--chunks N] [--time-limit SECONDS]\n");
        return 2;
    }
    return korvex::soak::run(options);
}
