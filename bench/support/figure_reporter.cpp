/*
 * Prints the library's own result table, stores the results by name as they arrive, and at the end
 * turns pairs of them into ratios checked against targets. The library calls ReportRuns for each
 * batch, which fills m_runs, and Finalize after the last one, which reads that map through lookUp.
 * Operands and stored runs meet only by exact name, so a figure has to spell its run the way
 * figureName builds it.
 */
#include "bench/support/figure_reporter.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace korvex::bench {

namespace {

// The run's name without the repetition and timing fields, so that figures name a benchmark
// the way it was registered.
std::string figureName(const benchmark::BenchmarkReporter::Run& run) {
    std::string name = run.run_name.function_name;
    // Function "Parse" with arguments "64" becomes "Parse/64"; without arguments no slash is
    // added.
    if (!run.run_name.args.empty())
        name += "/" + run.run_name.args;
    return name;
}

} // namespace

FigureReporter::FigureReporter(std::vector<Figure> figures)
    : benchmark::ConsoleReporter(OO_Tabular)
    , m_figures(std::move(figures)) {}

void FigureReporter::ReportRuns(const std::vector<Run>& reports) {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
        // With repetitions the median stands for the run; a single run stands for itself.
        if (run.error_occurred)
            continue;
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
            continue;
        // Assignment lets a later report replace an earlier one: the library reports the
        // repetitions before their aggregates, so the median ends up in the map.
        m_runs[figureName(run)] = run;
    }
}

// Returns false and leaves `value` untouched when the run or its counter is absent.
bool FigureReporter::lookUp(const Operand& operand, double& value) const {
    if (operand.run.empty()) {
        value = operand.constant;
        return true;
    }
    const auto found = m_runs.find(operand.run);
    if (found == m_runs.end())
        return false;
    const Run& run = found->second;
    if (operand.counter == kRealTimeNs) {
        // The multiplier is the number of time units in a second, so 2.5 us gives 2.5 * 1e9 / 1e6
        // = 2500 ns.
        value = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        return true;
    }
    const auto counter = run.counters.find(operand.counter);
    if (counter == run.counters.end())
        return false;
    value = counter->second.value;
    return true;
}

void FigureReporter::Finalize() {
    std::ostream& out = GetOutputStream();
    out << "\nFigures (ratios of values measured in this run):\n";
    for (const Figure& figure : m_figures) {
        double numerator = 0.0;
        double denominator = 0.0;
        char line[512];
        // A zero denominator is listed like a missing one, which keeps the division below from
        // giving infinity or NaN.
        if (!lookUp(figure.numerator, numerator) || !lookUp(figure.denominator, denominator) ||
            denominator == 0.0) {
            std::snprintf(line, sizeof line, "  %-68s not measured in this run\n",
                          figure.label.c_str());
            out << line;
            continue;
        }
        const double value = numerator / denominator * figure.scale;
        if (figure.target == Figure::Target::None) {
            std::snprintf(line, sizeof line, "  %-68s %10.4g %s\n", figure.label.c_str(), value,
                          figure.unit.c_str());
            out << line;
            continue;
        }
        const bool below = figure.target == Figure::Target::Below;
        // A value equal to the target misses Below but meets AtLeast.
        const bool met = below ? value < figure.targetValue : value >= figure.targetValue;
        std::string verdict = "met";
        if (!met) {
            char missed[128];
            // With Below, a target of 2 and a value of 3, this reads "MISSED by 1" and "1.50x the
            // target". A zero target has no ratio and prints 0.00x.
            std::snprintf(missed, sizeof missed, "MISSED by %.3g %s (%.2fx the target)",
                          std::fabs(value - figure.targetValue), figure.unit.c_str(),
                          figure.targetValue != 0.0 ? value / figure.targetValue : 0.0);
            verdict = missed;
        }
        std::snprintf(line, sizeof line, "  %-68s %10.4g %-4s (target %s %g %s): %s\n",
                      figure.label.c_str(), value, figure.unit.c_str(),
                      below ? "<" : ">=", figure.targetValue, figure.unit.c_str(), verdict.c_str());
        out << line;
    }
    out.flush();
}

int runWithFigures(int argc, char** argv, std::vector<Figure> figures) {
    // Initialize takes the flags it knows out of argv, so it must run before the check for
    // leftover arguments.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FigureReporter reporter(std::move(figures));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace korvex::bench
