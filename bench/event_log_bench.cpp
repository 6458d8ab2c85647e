// The event log List1 (korvex's line store model under its view, as the main window sets it
// up) against a plain QListWidget holding the same lines: append cost and memory per line at
// 10^5, 10^6 and 10^7 lines, and the time to scroll to the end and paint one screenful at
// 10^7 lines.

#include "bench/support/figure_reporter.h"

#include "bus/code_tables.h"
#include "ui/event_log_model.h"
#include "ui/event_log_view.h"

#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// List1's place in the main window: 2775 x 7275 twips at 15 twips a pixel.
constexpr int kListWidth = 185;
constexpr int kListHeight = 485;

/// Realistic event-log lines of 8 to 40 bytes: the raw reports and the messages the decoder
/// logs, in a fixed shuffled order.
class LineSource {
public:
    LineSource() {
        auto add = [this](std::string_view line) {
            if (line.size() >= 8 && line.size() <= 40)
                m_lines.push_back(line);
        };
        for (const auto& row : korvex::kCreditTable) {
            add(row.codeHead);
            add(row.message);
        }
        for (const auto& row : korvex::kDispenseTable) {
            add(row.codeHead);
            add(row.message);
        }
        for (const auto& row : korvex::kStatusTable)
            add(row.message);
        add("08 50 05");
        add("30 80 09 08 50 00");
    }

    /// Line `i` of an endless sequence drawn from the set.
    std::string_view line(std::size_t i) const {
        // A multiplicative hash spreads consecutive indices over the whole set.
        return m_lines[(i * 2654435761u) % m_lines.size()];
    }

    /// The bytes of the first `count` lines.
    std::size_t textBytes(std::size_t count) const {
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i)
            total += line(i).size();
        return total;
    }

private:
    std::vector<std::string_view> m_lines;
};

const LineSource& lines() {
    static const LineSource source;
    return source;
}

/// Heap bytes in use: the arena's allocated chunks plus the mmapped ones.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

template <typename View> void prepare(View& view) {
    view.resize(kListWidth, kListHeight);
    view.show();
    QApplication::processEvents();
}

/// What one fill of a list cost.
struct Fill {
    double seconds;         // the appends and the event processing after them
    std::size_t heapGrowth; // heap bytes in use after the fill, less before it
};

/// Runs `fill(count)` once per iteration on a fresh list and publishes the cost per line and
/// the memory per line beyond the text itself.
template <typename FillFunction> void measureFills(benchmark::State& state, FillFunction fill) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const double text = static_cast<double>(lines().textBytes(count));
    double totalSeconds = 0.0;
    double overhead = 0.0;
    for (auto _ : state) {
        const Fill result = fill(count);
        state.SetIterationTime(result.seconds);
        totalSeconds += result.seconds;
        overhead = (static_cast<double>(result.heapGrowth) - text) / static_cast<double>(count);
    }
    const double appends = static_cast<double>(count) * static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(count);
    state.counters["text_B_per_line"] = text / static_cast<double>(count);
    state.counters["overhead_B_per_line"] = overhead;
    state.counters["append_ns_per_line"] = totalSeconds / appends * 1e9;
}

void BM_List1Append(benchmark::State& state) {
    measureFills(state, [](std::size_t count) {
        korvex::EventLogModel model;
        korvex::EventLogView view;
        view.setModel(&model);
        prepare(view);
        // Measured from here: the model and the view exist, so only what lines add counts.
        const std::size_t before = heapInUse();
        const auto start = Clock::now();
        for (std::size_t i = 0; i < count; ++i)
            model.append(lines().line(i));
        QApplication::processEvents();
        const auto end = Clock::now();
        return Fill{seconds(end - start), heapInUse() - before};
    });
}

/// The model without a view: what the line store itself costs.
void BM_List1ModelAloneAppend(benchmark::State& state) {
    measureFills(state, [](std::size_t count) {
        korvex::EventLogModel model;
        const std::size_t before = heapInUse();
        const auto start = Clock::now();
        for (std::size_t i = 0; i < count; ++i)
            model.append(lines().line(i));
        const auto end = Clock::now();
        return Fill{seconds(end - start), heapInUse() - before};
    });
}

void BM_QListWidgetAppend(benchmark::State& state) {
    measureFills(state, [](std::size_t count) {
        QListWidget widget;
        prepare(widget);
        const std::size_t before = heapInUse();
        const auto start = Clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view line = lines().line(i);
            widget.addItem(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
        }
        QApplication::processEvents();
        const auto end = Clock::now();
        return Fill{seconds(end - start), heapInUse() - before};
    });
}

constexpr std::int64_t kScrollLines = 10'000'000;

/// A List1 of 10^7 lines, filled once and kept for every scroll benchmark run.
struct FullList1 {
    korvex::EventLogModel model;
    korvex::EventLogView view;
    double firstScrollPaintMs = 0.0;

    FullList1() {
        view.setModel(&model);
        prepare(view);
        for (std::int64_t i = 0; i < kScrollLines; ++i)
            model.append(lines().line(static_cast<std::size_t>(i)));
        // The first scroll after the fill also lays out the rows appended since the last one.
        const auto start = Clock::now();
        view.scrollToBottom();
        const QPixmap screenful = view.grab();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(screenful.cacheKey());
        firstScrollPaintMs = seconds(end - start) * 1e3;
    }
};

/// Made by the first benchmark that needs it; released before the QApplication goes.
std::unique_ptr<FullList1> g_fullList1;

FullList1& fullList1() {
    if (!g_fullList1)
        g_fullList1 = std::make_unique<FullList1>();
    return *g_fullList1;
}

void BM_List1ScrollToEndAndPaint(benchmark::State& state) {
    FullList1& list = fullList1();
    for (auto _ : state) {
        list.view.scrollToTop();
        QApplication::processEvents();
        const auto start = Clock::now();
        list.view.scrollToBottom();
        const QPixmap screenful = list.view.grab();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(screenful.cacheKey());
        state.SetIterationTime(seconds(end - start));
    }
    state.counters["lines"] = static_cast<double>(list.model.rowCount());
    state.counters["first_after_fill_ms"] = list.firstScrollPaintMs;
}

/// One line appended to the full List1 while it shows the end, then the event loop's turn
/// that lays the view out and paints it: what each new line costs the GUI thread in use.
void BM_List1LiveAppendAtFull(benchmark::State& state) {
    FullList1& list = fullList1();
    list.view.scrollToBottom();
    QApplication::processEvents();
    std::size_t next = static_cast<std::size_t>(list.model.rowCount());
    for (auto _ : state) {
        const auto start = Clock::now();
        list.model.append(lines().line(next++));
        list.view.scrollToBottom();
        QApplication::processEvents();
        const QPixmap screenful = list.view.grab();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(screenful.cacheKey());
        state.SetIterationTime(seconds(end - start));
    }
    state.counters["lines"] = static_cast<double>(list.model.rowCount());
}

void registerBenchmarks() {
    for (const std::int64_t count : {100'000, 1'000'000, 10'000'000}) {
        benchmark::RegisterBenchmark("BM_List1Append", BM_List1Append)
            ->Arg(count)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_List1ModelAloneAppend", BM_List1ModelAloneAppend)
            ->Arg(count)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_QListWidgetAppend", BM_QListWidgetAppend)
            ->Arg(count)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_List1ScrollToEndAndPaint", BM_List1ScrollToEndAndPaint)
        ->Iterations(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_List1LiveAppendAtFull", BM_List1LiveAppendAtFull)
        ->Iterations(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

std::vector<korvex::bench::Figure> figures() {
    using korvex::bench::Figure;
    using korvex::bench::kRealTimeNs;
    std::vector<Figure> result;
    for (const char* count : {"100000", "1000000", "10000000"}) {
        const std::string list1 = std::string("BM_List1Append/") + count;
        const std::string widget = std::string("BM_QListWidgetAppend/") + count;
        result.push_back(Figure{std::string("append at ") + count +
                                    " lines: QListWidget / List1 (cost per line)",
                                {widget, "append_ns_per_line"},
                                {list1, "append_ns_per_line"},
                                1.0,
                                "x",
                                Figure::Target::AtLeast,
                                10.0});
        result.push_back(Figure{std::string("memory at ") + count +
                                    " lines: QListWidget / List1 (beyond the text)",
                                {widget, "overhead_B_per_line"},
                                {list1, "overhead_B_per_line"},
                                1.0,
                                "x",
                                Figure::Target::None});
    }
    result.push_back(Figure{"List1 memory beyond the text at 10^7 lines / 40 B budget",
                            {"BM_List1Append/10000000", "overhead_B_per_line"},
                            {"", "", 40.0},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    result.push_back(Figure{"List1 model alone: memory beyond the text at 10^7 / 40 B budget",
                            {"BM_List1ModelAloneAppend/10000000", "overhead_B_per_line"},
                            {"", "", 40.0},
                            1.0,
                            "x",
                            Figure::Target::None});
    result.push_back(Figure{"List1 scroll to end + paint at 10^7 lines / 16 ms budget",
                            {"BM_List1ScrollToEndAndPaint", kRealTimeNs},
                            {"", "", 16e6},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    result.push_back(Figure{"List1 first scroll + paint after the fill / 16 ms budget",
                            {"BM_List1ScrollToEndAndPaint", "first_after_fill_ms"},
                            {"", "", 16.0},
                            1.0,
                            "x",
                            Figure::Target::Below,
                            1.0});
    result.push_back(Figure{"List1 one live append + layout + paint at 10^7 / 16 ms",
                            {"BM_List1LiveAppendAtFull", kRealTimeNs},
                            {"", "", 16e6},
                            1.0,
                            "x",
                            Figure::Target::None});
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
    g_fullList1.reset();
    return status;
}
