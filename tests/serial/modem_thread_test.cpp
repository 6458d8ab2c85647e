#include "bus/comm_event.h"
#include "serial/tty/modem_thread.h"
#include "serial/tty/modem_watcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvex {
namespace {

using namespace std::chrono_literals;

/// Lines whose wait blocks in a read, a system call that a signal handler installed with
/// SA_RESTART would restart, as it would TIOCMIWAIT: each byte written to the pipe is one
/// wake-up with two CTS edges.
class PipeLines final : public ModemLineAccess {
public:
    explicit PipeLines(int readEnd)
        : m_readEnd(readEnd) {}

    int waitForChange() override {
        char byte;
        const ssize_t n = ::read(m_readEnd, &byte, 1);
        if (n < 0)
            return errno;
        if (n == 1)
            m_counters.cts += 2;
        return 0;
    }
    int readCounters(LineCounters& out) override {
        out = m_counters;
        return 0;
    }
    int readLevels(ModemLevels&) override { return ENOTTY; }
    void pause() override {}

private:
    int m_readEnd;
    LineCounters m_counters;
};

class ModemThreadTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe(m_pipe), 0); }
    void TearDown() override {
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }

    int m_pipe[2] = {-1, -1};
};

TEST_F(ModemThreadTest, HandsOverEveryEdgeAndAStopInterruptsTheWait) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::int16_t> events;
    ModemThread thread;
    ASSERT_TRUE(
        thread.start(std::make_unique<PipeLines>(m_pipe[0]), [&](std::vector<std::int16_t> batch) {
            std::lock_guard lock(mutex);
            events.insert(events.end(), batch.begin(), batch.end());
            arrived.notify_all();
        }));
    ASSERT_EQ(::write(m_pipe[1], "x", 1), 1);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, 2s, [&] { return events.size() == 2; }));
        EXPECT_EQ(events,
                  (std::vector<std::int16_t>{CommEvent::kCtsChange, CommEvent::kCtsChange}));
    }

    // The thread now sits in its wait with nothing to come. Should the stop fail to
    // interrupt it, a byte after 2 s wakes it so that the test ends, and fails.
    std::this_thread::sleep_for(20ms);
    std::atomic<bool> stopped{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !stopped; ++i)
            std::this_thread::sleep_for(10ms);
        if (!stopped) {
            ASSERT_EQ(::write(m_pipe[1], "y", 1), 1);
        }
    });
    const auto before = std::chrono::steady_clock::now();
    thread.stop();
    stopped = true;
    watchdog.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    thread.stop(); // a second stop is harmless
}

TEST_F(ModemThreadTest, StartsNothingWhenTheLinesCannotBeSeen) {
    class NoLines final : public ModemLineAccess {
        int waitForChange() override { return ENOTTY; }
        int readCounters(LineCounters&) override { return ENOTTY; }
        int readLevels(ModemLevels&) override { return ENOTTY; }
        void pause() override {}
    };
    ModemThread thread;
    EXPECT_FALSE(thread.start(std::make_unique<NoLines>(), [](std::vector<std::int16_t>) {}));
    thread.stop();
}

} // namespace
} // namespace korvex
