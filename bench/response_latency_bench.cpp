// Response latency: from a CTS-change notification arriving at the event loop to the frame's
// last byte handed to the OS (device backend on a pseudo-terminal the bench makes) or taken by
// the simulated board, against the wire time of one byte at 9600 baud.

#include "bench/support/figure_reporter.h"
#include "bench/support/no_cts_wait.h"
#include "bench/support/timed_backend.h"

#include "bus/comm_event.h"
#include "bus/debugging_values.h"
#include "bus/decoder.h"
#include "bus/event_log.h"
#include "bus/port_link.h"
#include "bus/response_frames.h"
#include "serial/backend_factory.h"
#include "serial/port_backend.h"
#include "serial/port_control.h"
#include "serial/port_events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <semaphore>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using korvex::bench::Clock;
using korvex::bench::Sample;
using korvex::bench::TimedBackend;

constexpr int kHandshakes = 1000;
constexpr double kByteWireUs = 10.0 / 9600.0 * 1e6; // start bit, 8 data bits, stop bit
// No wait in a handshake may last longer than this.
constexpr int kWaitLimitMs = 1000;

class CountingLog : public korvex::EventLog {
public:
    void append(std::string_view) override { ++m_lines; }

private:
    std::size_t m_lines = 0;
};

class NullValues : public korvex::DebuggingValues {
public:
    void setRow(int, std::string_view) override {}
};

/// The port control, link and decoder as the main window wires them, over one port whose
/// backend is wrapped in a TimedBackend. The pending output holds the Peripheral ID frame.
class Rig {
public:
    explicit Rig(korvex::PortAddress port)
        : m_control(korvex::PortMap{port, korvex::SimPort{}},
                    [this](const korvex::PortAddress& portAddress) {
                        auto timed =
                            std::make_unique<TimedBackend>(korvex::makeBackend(portAddress));
                        m_backend = timed.get();
                        return timed;
                    })
        , m_decoder(m_control, m_log, m_values)
        , m_link(m_control, m_log, m_decoder, m_ctsWait) {
        m_control.setOnComm([this] {
            if (m_control.commEvent() == korvex::CommEvent::kCtsChange)
                m_backend->noteDispatched();
            m_link.OnComm();
            if (m_control.commEvent() == korvex::CommEvent::kSend)
                ++m_sendsHandled;
            if (m_onProgress)
                m_onProgress();
        });
        // While the port is closed the action only fills the pending output.
        m_link.respondToRequestId();
        m_link.startupOpen();
    }

    korvex::SerialPort& port() { return m_control; }

    TimedBackend& backend() { return *m_backend; }

    /// Runs the event loop until `samples` samples have come and `sends` send notifications
    /// have been handled, or the wait limit passes; returns whether they came.
    bool waitFor(std::size_t samples, std::size_t sends = 0) {
        const auto done = [&] {
            return m_backend->samples().size() >= samples && m_sendsHandled >= sends;
        };
        if (done())
            return true;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto check = [&] {
            if (done())
                loop.quit();
        };
        m_backend->setOnProgress(check);
        m_onProgress = check;
        limit.start(kWaitLimitMs);
        loop.exec();
        m_backend->setOnProgress({});
        m_onProgress = {};
        return done();
    }

private:
    CountingLog m_log;
    NullValues m_values;
    NoCtsWait m_ctsWait;
    TimedBackend* m_backend = nullptr;
    std::size_t m_sendsHandled = 0;
    std::function<void()> m_onProgress;
    korvex::PortControl m_control;
    korvex::Decoder m_decoder;
    korvex::PortLink m_link;
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

void publish(benchmark::State& state, const std::vector<Sample>& samples) {
    std::vector<double> total;
    std::vector<double> untilDispatched;
    for (const Sample& sample : samples) {
        total.push_back(sample.total);
        untilDispatched.push_back(sample.untilDispatched);
    }
    state.counters["cts_changes"] = static_cast<double>(samples.size());
    state.counters["median_us"] = percentile(total, 0.5);
    state.counters["p99_us"] = percentile(total, 0.99);
    state.counters["max_us"] = percentile(total, 1.0);
    state.counters["dispatch_p99_us"] = percentile(untilDispatched, 0.99);
    state.counters["byte_wire_us"] = kByteWireUs;
}

/// A pseudo-terminal made for the bench; the rig opens its slave side by path.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;

    Pty() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty() {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }

    /// Reads `count` bytes from the master side, waiting at most the wait limit in all.
    bool drain(std::size_t count) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitLimitMs);
        std::size_t got = 0;
        char buffer[256];
        while (got < count && Clock::now() < deadline) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0)
                continue;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got += static_cast<std::size_t>(n);
        }
        return got >= count;
    }
};

/// Device backend on a pseudo-terminal. A pseudo-terminal has no modem lines, so a helper
/// thread posts each CTS change to the event loop the way the modem watcher does, while the
/// GUI thread waits in the event loop.
void BM_CtsToWrite_DevicePty(benchmark::State& state) {
    Pty pty;
    if (pty.path.empty()) {
        state.SkipWithError("openpty failed");
        return;
    }
    Rig rig(korvex::DevicePort{pty.path});
    std::vector<Sample> samples;
    for (auto _ : state) {
        std::binary_semaphore go(0);
        std::atomic<bool> stop = false;
        std::thread injector([&] {
            for (int i = 0; i < kHandshakes; ++i) {
                go.acquire();
                if (stop)
                    return;
                // Let the GUI thread settle into its wait first, as between real events.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                rig.backend().injectCtsChange();
            }
        });
        bool complete = true;
        for (int i = 0; i < kHandshakes && complete; ++i) {
            go.release();
            complete = rig.waitFor(static_cast<std::size_t>(i) + 1) &&
                       pty.drain(korvex::kPeripheralIdFrame.size());
        }
        if (!complete) {
            stop = true;
            go.release();
        }
        injector.join();
        if (!complete) {
            state.SkipWithError("a handshake did not complete in time");
            return;
        }
        samples = rig.backend().samples();
    }
    publish(state, samples);
}

/// The simulated board: DTR raised as a response action does, CTS rises a few ms later, the
/// frame is written; the send notification lowers DTR, CTS falls, the frame is written again
/// (and ignored by the board). Both CTS changes are samples. The send notification of that
/// second write is awaited before the next handshake, so that it cannot lower DTR in the
/// middle of it. The board's scenario keeps sending reports meanwhile, so decoder passes
/// compete as in use. Here the notification is timed from the moment the board's CTS event
/// leaves the event loop (the board posts it from inside its own timer).
void BM_CtsToWrite_SimulatedBoard(benchmark::State& state) {
    Rig rig(korvex::SimPort{});
    std::vector<Sample> samples;
    for (auto _ : state) {
        for (int i = 0; i < kHandshakes / 2; ++i) {
            rig.port().setDTREnable(true);
            const auto done = 2 * static_cast<std::size_t>(i) + 2;
            if (!rig.waitFor(done, done)) {
                state.SkipWithError("a handshake did not complete in time");
                return;
            }
        }
        samples = rig.backend().samples();
    }
    publish(state, samples);
}

BENCHMARK(BM_CtsToWrite_DevicePty)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtsToWrite_SimulatedBoard)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<korvex::bench::Figure> figures() {
    using korvex::bench::Figure;
    std::vector<Figure> result;
    for (const char* run : {"BM_CtsToWrite_DevicePty", "BM_CtsToWrite_SimulatedBoard"}) {
        result.push_back(Figure{std::string(run) + ": p99 / one byte's wire time",
                                {run, "p99_us"},
                                {run, "byte_wire_us"},
                                1.0,
                                "x",
                                Figure::Target::Below,
                                1.0});
        result.push_back(Figure{std::string(run) + ": median / one byte's wire time",
                                {run, "median_us"},
                                {run, "byte_wire_us"},
                                1.0,
                                "x",
                                Figure::Target::None});
    }
    // Only the injected notification is timed from its posting; the board's is timed from its
    // dispatch, so this part is zero there.
    result.push_back(Figure{"BM_CtsToWrite_DevicePty: p99 until dispatched / one byte's wire time",
                            {"BM_CtsToWrite_DevicePty", "dispatch_p99_us"},
                            {"BM_CtsToWrite_DevicePty", "byte_wire_us"},
                            1.0,
                            "x",
                            Figure::Target::None});
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return korvex::bench::runWithFigures(argc, argv, figures());
}
