#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace korvex::bench {

/// One measured value: a counter of a run named as registered (without repetition or timing
/// suffixes; with repetitions, the median), or the run's real time per iteration in
/// nanoseconds when `counter` is kRealTimeNs.
/// With an empty `run`, the operand is the fixed value `constant` (a budget).
struct Operand {
    std::string run;
    std::string counter;
    double constant = 0.0;
};

inline constexpr const char* kRealTimeNs = "real_time_ns";

/// A figure printed after the runs: numerator / denominator * scale, in `unit`, checked against
/// a target (below it, or at least it) unless it is shown for information only (None).
struct Figure {
    enum class Target { None, Below, AtLeast };

    std::string label;
    Operand numerator;
    Operand denominator;
    double scale = 1.0;
    std::string unit;
    Target target = Target::Below;
    double targetValue = 0.0;
};

/// The console table of Google Benchmark, followed by one line per figure whose two operands
/// were measured in this run: the ratio, the target, and whether it was met (and by how much
/// it was missed). Figures whose runs were filtered out are listed as not measured.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    explicit FigureReporter(std::vector<Figure> figures);

    void ReportRuns(const std::vector<Run>& reports) override;
    void Finalize() override;

private:
    bool lookUp(const Operand& operand, double& value) const;

    std::vector<Figure> m_figures;
    std::map<std::string, Run> m_runs;
};

/// Runs the benchmarks selected on the command line with a FigureReporter for `figures`.
/// Returns the process exit status.
int runWithFigures(int argc, char** argv, std::vector<Figure> figures);

} // namespace korvex::bench
