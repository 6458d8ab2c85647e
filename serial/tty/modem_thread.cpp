#include "serial/tty/modem_thread.h"

#include "serial/tty/modem_watcher.h"
#include "serial/tty/tty_counters.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

namespace korvex {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 5ms;
/// stop() sends the wake signal at most this often, kWakeRetry apart: the first one that
/// finds the thread in its wait ends it.
constexpr int kMaxWakeAttempts = 1000;
constexpr auto kWakeRetry = 1ms;

int wakeSignal() {
    return SIGRTMIN;
}

void ignoreWake(int) {}

/// The wake signal must interrupt a blocking ioctl with EINTR, so no SA_RESTART.
void installWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = ignoreWake;
        sigemptyset(&action.sa_mask);
        sigaction(wakeSignal(), &action, nullptr);
    });
}

class TtyLines final : public ModemLineAccess {
public:
    explicit TtyLines(int fd)
        : m_fd(fd) {}

    int waitForChange() override {
        return result(ioctl(m_fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RI));
    }

    int readCounters(LineCounters& out) override { return readTtyCounters(m_fd, out); }

    int readLevels(ModemLevels& out) override {
        int bits = 0;
        if (ioctl(m_fd, TIOCMGET, &bits) != 0)
            return errno;
        out = {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CD) != 0,
               (bits & TIOCM_RI) != 0};
        return 0;
    }

    void pause() override {
        const timespec interval{0, std::chrono::nanoseconds(kPollInterval).count()};
        nanosleep(&interval, nullptr);
    }

private:
    static int result(int returned) { return returned == 0 ? 0 : errno; }

    int m_fd;
};

} // namespace

std::unique_ptr<ModemLineAccess> ttyLines(int fd) {
    return std::make_unique<TtyLines>(fd);
}

bool ModemThread::start(std::unique_ptr<ModemLineAccess> lines, EventsHandler onEvents) {
    auto watcher = std::make_unique<ModemWatcher>(*lines);
    if (!watcher->start())
        return false;
    installWakeHandler();
    m_stop = false;
    m_ended = false;
    m_thread = std::thread([this, lines = std::move(lines), watcher = std::move(watcher),
                            onEvents = std::move(onEvents)] {
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, wakeSignal());
        pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
        while (!m_stop) {
            auto events = watcher->next();
            if (!events)
                break;
            if (!events->empty() && !m_stop)
                onEvents(std::move(*events));
        }
        m_ended = true;
    });
    return true;
}

void ModemThread::stop() noexcept {
    if (!m_thread.joinable())
        return;
    m_stop = true;
    // The signal may come just before the thread enters its wait; repeat it, a bounded
    // number of times, until the thread has seen the stop.
    for (int attempt = 0; attempt < kMaxWakeAttempts && !m_ended; ++attempt) {
        pthread_kill(m_thread.native_handle(), wakeSignal());
        std::this_thread::sleep_for(kWakeRetry);
    }
    m_thread.join();
}

} // namespace korvex
