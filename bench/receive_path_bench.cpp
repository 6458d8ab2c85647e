// Cost of one decoder pass per received chunk, split into the busy pause and everything else,
// against the time the chunk takes on the wire at 9600 baud.

#include "bench/support/figure_reporter.h"

#include "bus/debugging_values.h"
#include "bus/decoder.h"
#include "bus/event_log.h"
#include "bus/pause.h"
#include "bus/serial_port.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <limits>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBitsPerByte = 10.0; // start bit, 8 data bits, stop bit
constexpr double kBaud = 9600.0;

double wireMicroseconds(std::size_t bytes) {
    return bytes * kBitsPerByte / kBaud * 1e6;
}

/// Holds one chunk at a time; notes when the chunk is handed to the decoder.
class BenchPort : public korvex::SerialPort {
public:
    void load(std::string_view chunk) { m_waiting.assign(chunk); }
    Clock::time_point handedOver() const { return m_handedOver; }

    void setCommPort(std::int16_t) override {}
    std::int16_t commPort() const override { return 1; }
    void setPortOpen(bool) override {}
    void setDTREnable(bool) override {}
    void setOutput(std::string_view) override {}
    std::string input() override {
        if (m_waiting.empty())
            return {};
        std::string chunk;
        chunk.swap(m_waiting);
        m_handedOver = Clock::now();
        return chunk;
    }
    std::string waitingInput() override { return m_waiting; }
    std::int16_t inBufferCount() override {
        return static_cast<std::int16_t>(
            std::min<std::size_t>(m_waiting.size(), std::numeric_limits<std::int16_t>::max()));
    }
    std::int16_t inputLen() override { return 0; }
    std::int16_t commEvent() override { return 2; }

private:
    std::string m_waiting;
    Clock::time_point m_handedOver;
};

/// Keeps the last line, and notes when the first line after arm() arrives: the raw chunk,
/// appended right after the pause.
class BenchLog : public korvex::EventLog {
public:
    void arm() { m_armed = true; }
    Clock::time_point firstLine() const { return m_firstLine; }

    void append(std::string_view line) override {
        if (m_armed) {
            m_firstLine = Clock::now();
            m_armed = false;
        }
        m_last.assign(line);
    }

private:
    bool m_armed = false;
    Clock::time_point m_firstLine;
    std::string m_last;
};

class BenchValues : public korvex::DebuggingValues {
public:
    void setRow(int row, std::string_view text) override {
        m_rows[static_cast<std::size_t>(row)].assign(text);
    }

private:
    std::array<std::string, 3> m_rows;
};

struct Chunk {
    const char* name;
    const char* text;
};

// Reports of each kind the board forwards: the first and last credit rows, the last row of the
// lookup (60 comparisons), a report no row knows, and a long multi-report chunk.
constexpr std::array kChunks{
    Chunk{"credit_first_row", "08 50 00"},
    Chunk{"credit_last_row", "30 84 09"},
    Chunk{"status_last_row", "30 14"},
    Chunk{"unknown_report", "08 50 05"},
    Chunk{"long_chunk_35_bytes", "08 50 00 08 51 00 08 52 00 30 80 09"},
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_DecoderPass(benchmark::State& state, std::string_view chunk) {
    BenchPort port;
    BenchLog log;
    BenchValues values;
    korvex::Decoder decoder(port, log, values);

    double totalSeconds = 0.0;
    double pauseSeconds = 0.0;
    for (auto _ : state) {
        port.load(chunk);
        log.arm();
        const auto start = Clock::now();
        decoder.ProcessReceived();
        const auto end = Clock::now();
        // From the chunk leaving Input to its raw line: the code head and the pause.
        const double pause = seconds(log.firstLine() - port.handedOver());
        const double total = seconds(end - start);
        state.SetIterationTime(total);
        totalSeconds += total;
        pauseSeconds += pause;
    }

    const double iterations = static_cast<double>(state.iterations());
    const double pauseUs = pauseSeconds / iterations * 1e6;
    const double restUs = (totalSeconds - pauseSeconds) / iterations * 1e6;
    const double wireUs = wireMicroseconds(chunk.size());
    state.counters["pause_us"] = pauseUs;
    state.counters["rest_us"] = restUs;
    state.counters["wire_us"] = wireUs;
}

void BM_BusyPause(benchmark::State& state) {
    for (auto _ : state)
        korvex::busyPause();
}
BENCHMARK(BM_BusyPause)->Repetitions(5)->DisplayAggregatesOnly()->Unit(benchmark::kMicrosecond);

void registerPasses() {
    for (const Chunk& chunk : kChunks)
        benchmark::RegisterBenchmark((std::string("BM_DecoderPass/") + chunk.name).c_str(),
                                     BM_DecoderPass, std::string_view(chunk.text))
            ->UseManualTime()
            ->Repetitions(5)
            ->DisplayAggregatesOnly()
            ->Unit(benchmark::kMicrosecond);
}

std::vector<korvex::bench::Figure> figures() {
    using korvex::bench::Figure;
    using korvex::bench::kRealTimeNs;
    std::vector<Figure> result;
    for (const Chunk& chunk : kChunks) {
        const std::string run = std::string("BM_DecoderPass/") + chunk.name;
        result.push_back(Figure{std::string(chunk.name) + ": pass without pause / wire time",
                                {run, "rest_us"},
                                {run, "wire_us"},
                                100.0,
                                "%",
                                Figure::Target::Below,
                                1.0});
    }
    for (const Chunk& chunk : kChunks) {
        const std::string run = std::string("BM_DecoderPass/") + chunk.name;
        result.push_back(Figure{std::string(chunk.name) + ": pause / wire time",
                                {run, "pause_us"},
                                {run, "wire_us"},
                                100.0,
                                "%",
                                Figure::Target::None});
    }
    // The pause measured inside a pass against busyPause() on its own: near 1 when the split
    // attributes the pause correctly.
    const std::string first = std::string("BM_DecoderPass/") + kChunks[0].name;
    result.push_back(Figure{"pause inside a pass / busyPause() alone",
                            {first, "pause_us"},
                            {"BM_BusyPause", kRealTimeNs},
                            1000.0,
                            "x",
                            Figure::Target::None});
    return result;
}

} // namespace

int main(int argc, char** argv) {
    registerPasses();
    return korvex::bench::runWithFigures(argc, argv, figures());
}
