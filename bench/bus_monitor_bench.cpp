// The bus monitor (View > Bus Monitor) filling with traffic: per-row cost of recording a
// report (explained, taken into the bus state, stored) with the monitor window open and
// following the newest row, at 10^6 and 10^7 rows, early rows against late ones; memory per
// row; scrolling to the end and painting at 10^7 rows; one live append at 10^7 rows.

#include "bench/support/figure_reporter.h"

#include "ui/monitor/bus_monitor_model.h"
#include "ui/monitor/bus_monitor_view.h"
#include "ui/monitor/bus_monitor_window.h"
#include "ui/bus_traffic.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

/// Reports as a busy bus gives them: coins at several tube levels, bills, statuses, a
/// multi-item report and one no table knows.
constexpr std::array<std::string_view, 10> kReports{{
    "08 50 06",
    "08 52 00",
    "30 80 09",
    "08 42 17",
    "08 0A",
    "30 06 09",
    "08 92 06",
    "30 90",
    "08 02 04 07",
    "60 00",
}};

/// Hands `traffic` report `raw` as the decoder does: with the fixed row it matches.
void receive(korvex::BusTraffic& traffic, std::string_view raw) {
    korvex::BusEvent report;
    report.arrival = korvex::arrivalNow();
    report.bytes = raw;
    report.fixedRow = korvex::fixedRowOf(raw);
    traffic.received(report);
}

/// Rows recorded between two turns of the event loop.
constexpr std::size_t kRowsPerTurn = 16;

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/// The monitor window over a traffic hub, shown offscreen and following the newest row.
/// Counts the paint events of the widget it filters.
struct PaintCounter : QObject {
    std::size_t paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Monitor {
    korvex::BusTraffic traffic;
    korvex::BusMonitorWindow window{traffic};
    PaintCounter tablePaints;
    /// Time spent in the event loop's turns (layout, painting) rather than in recording.
    Clock::duration inEventLoop{};

    Monitor() {
        window.show();
        QApplication::processEvents();
        window.view().viewport()->installEventFilter(&tablePaints);
    }

    void record(std::size_t i) {
        receive(traffic, kReports[(i * 7) % kReports.size()]);
        if (i % kRowsPerTurn == kRowsPerTurn - 1)
            turn();
    }

    void turn() {
        const auto start = Clock::now();
        QApplication::processEvents();
        inEventLoop += Clock::now() - start;
    }

    /// Runs the event loop until the table shows every recorded row (at most a second).
    void catchUp() {
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (static_cast<std::size_t>(window.model().rowCount()) < traffic.store().size() &&
               Clock::now() < deadline)
            turn();
        turn();
    }
};

/// Fills a fresh monitor with `count` rows; publishes the cost per row over the first and
/// the last tenth of the fill, over the whole of it, and the heap growth per row.
void BM_MonitorAppend(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::size_t tenth = count / 10;
    for (auto _ : state) {
        auto monitor = std::make_unique<Monitor>();
        const std::size_t before = heapInUse();
        const auto start = Clock::now();
        Clock::time_point firstTenthEnd;
        Clock::time_point lastTenthStart;
        for (std::size_t i = 0; i < count; ++i) {
            if (i == tenth)
                firstTenthEnd = Clock::now();
            if (i == count - tenth)
                lastTenthStart = Clock::now();
            monitor->record(i);
        }
        monitor->catchUp();
        const auto end = Clock::now();
        state.SetIterationTime(seconds(end - start));
        state.counters["rows"] = static_cast<double>(monitor->window.model().rowCount());
        state.counters["ns_per_row"] = seconds(end - start) / double(count) * 1e9;
        state.counters["first_tenth_ns_per_row"] =
            seconds(firstTenthEnd - start) / double(tenth) * 1e9;
        state.counters["last_tenth_ns_per_row"] =
            seconds(end - lastTenthStart) / double(tenth) * 1e9;
        state.counters["heap_B_per_row"] = double(heapInUse() - before) / double(count);
        state.counters["table_paints"] = static_cast<double>(monitor->tablePaints.paints);
        state.counters["event_loop_share"] = seconds(monitor->inEventLoop) / seconds(end - start);
        state.counters["scroll_at_end"] =
            monitor->window.view().verticalScrollBar()->value() ==
                    monitor->window.view().verticalScrollBar()->maximum()
                ? 1.0
                : 0.0;
    }
}

constexpr std::size_t kFullRows = 10'000'000;

std::unique_ptr<Monitor> g_full;

Monitor& fullMonitor() {
    if (!g_full) {
        g_full = std::make_unique<Monitor>();
        for (std::size_t i = 0; i < kFullRows; ++i)
            g_full->record(i);
        g_full->catchUp();
    }
    return *g_full;
}

void BM_MonitorScrollToEndAndPaint(benchmark::State& state) {
    Monitor& monitor = fullMonitor();
    korvex::BusMonitorView& view = monitor.window.view();
    for (auto _ : state) {
        view.scrollToTop();
        QApplication::processEvents();
        const auto start = Clock::now();
        view.scrollToBottom();
        const QPixmap screenful = view.grab();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(screenful.cacheKey());
        state.SetIterationTime(seconds(end - start));
    }
    state.counters["rows"] = static_cast<double>(monitor.window.model().rowCount());
}

/// Paging down one screenful at a time through the middle of the 10^7 rows.
void BM_MonitorPageDownAndPaint(benchmark::State& state) {
    Monitor& monitor = fullMonitor();
    korvex::BusMonitorView& view = monitor.window.view();
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    for (auto _ : state) {
        const auto start = Clock::now();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        const QPixmap screenful = view.grab();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(screenful.cacheKey());
        state.SetIterationTime(seconds(end - start));
    }
}

/// One report recorded at 10^7 rows with the monitor following, then the event loop's turn
/// that lays it out and paints it.
void BM_MonitorLiveAppendAtFull(benchmark::State& state) {
    Monitor& monitor = fullMonitor();
    monitor.window.view().setFollowNewest(true);
    QApplication::processEvents();
    std::size_t next = kFullRows;
    for (auto _ : state) {
        const auto start = Clock::now();
        receive(monitor.traffic, kReports[(next++ * 7) % kReports.size()]);
        QApplication::processEvents();
        const QPixmap screenful = monitor.window.view().grab();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(screenful.cacheKey());
        state.SetIterationTime(seconds(end - start));
    }
}

void registerBenchmarks() {
    for (const std::int64_t count : {1'000'000, 10'000'000}) {
        benchmark::RegisterBenchmark("BM_MonitorAppend", BM_MonitorAppend)
            ->Arg(count)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    using Function = void (*)(benchmark::State&);
    const std::array<std::pair<const char*, Function>, 3> atFull{{
        {"BM_MonitorScrollToEndAndPaint", BM_MonitorScrollToEndAndPaint},
        {"BM_MonitorPageDownAndPaint", BM_MonitorPageDownAndPaint},
        {"BM_MonitorLiveAppendAtFull", BM_MonitorLiveAppendAtFull},
    }};
    for (const auto& [name, function] : atFull)
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

std::vector<korvex::bench::Figure> figures() {
    using korvex::bench::Figure;
    using korvex::bench::kRealTimeNs;
    std::vector<Figure> result;
    for (const char* count : {"1000000", "10000000"}) {
        const std::string run = std::string("BM_MonitorAppend/") + count;
        result.push_back(Figure{std::string("monitor at ") + count +
                                    " rows: last tenth / first tenth (cost per row)",
                                {run, "last_tenth_ns_per_row"},
                                {run, "first_tenth_ns_per_row"},
                                1.0,
                                "x",
                                Figure::Target::Below,
                                1.5});
    }
    result.push_back(Figure{"monitor per-row cost: 10^7 fill / 10^6 fill",
                            {"BM_MonitorAppend/10000000", "ns_per_row"},
                            {"BM_MonitorAppend/1000000", "ns_per_row"},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.5});
    result.push_back(Figure{"monitor heap per row at 10^7 / 40 B budget",
                            {"BM_MonitorAppend/10000000", "heap_B_per_row"},
                            {"", "", 40.0},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    result.push_back(Figure{"monitor scroll to end + paint at 10^7 rows / 16 ms budget",
                            {"BM_MonitorScrollToEndAndPaint", kRealTimeNs},
                            {"", "", 16e6},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    result.push_back(Figure{"monitor page down + paint at 10^7 rows / 16 ms budget",
                            {"BM_MonitorPageDownAndPaint", kRealTimeNs},
                            {"", "", 16e6},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    result.push_back(Figure{"monitor one live append + paint at 10^7 rows / 16 ms budget",
                            {"BM_MonitorLiveAppendAtFull", kRealTimeNs},
                            {"", "", 16e6},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller chose a platform: the bench needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBenchmarks();
    const int status = korvex::bench::runWithFigures(argc, argv, figures());
    g_full.reset();
    return status;
}
