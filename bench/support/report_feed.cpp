/*
 * Creates a pseudo-terminal and writes a repeating cycle of short reports to its master side at a
 * fixed interval, at serial line pace or in large blocks. The three feed functions take their text
 * from benchReport and send it through BenchPty::writeAll, which waits for room and watches the
 * stop flag.
 */
#include "bench/support/report_feed.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace korvex::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<std::string_view, 9> kReports{
    "08 50 00", "30 81 09", "08 52 06", "0B 0", "08 00", "30 09 1", "08 90 00 ", "ZZ 1", "08 44 00",
};

// Without raw mode the terminal would hold input back until a newline and echo it to the master,
// where readBack would count it.
void makeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return;
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
}

} // namespace

BenchPty::BenchPty() {
    char name[128] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return;
    makeRaw(m_slave);
    // With a non-blocking master, a full buffer makes write return EAGAIN instead of hanging, so
    // writeAll can still look at `stop`.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Set last, so ok() stays false when openpty fails.
    m_path = name;
}

BenchPty::~BenchPty() {
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool BenchPty::writeAll(std::string_view bytes, const std::atomic<bool>* stop) {
    while (!bytes.empty()) {
        if (stop && *stop)
            return false;
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Waits for room in slices of 10 ms, so a raised `stop` is noticed soon even if the reader
        // has stalled.
        pollfd room{m_master, POLLOUT, 0};
        poll(&room, 1, 10);
    }
    return true;
}

// Asks the slave side, whose input queue holds what the program has yet to read; a failed ioctl
// leaves 0.
std::size_t BenchPty::unread() const {
    int count = 0;
    ioctl(m_slave, FIONREAD, &count);
    return static_cast<std::size_t>(count);
}

bool BenchPty::readBack(std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::size_t got = 0;
    char buffer[256];
    while (got < count && Clock::now() < deadline) {
        pollfd ready{m_master, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0)
            continue;
        // The bytes are counted and dropped. One read may take more than `count` asks for.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    return got >= count;
}

std::string_view benchReport(std::size_t index) {
    return kReports[index % kReports.size()];
}

std::size_t feedPaced(BenchPty& pty, std::size_t count, std::chrono::microseconds interval,
                      const std::atomic<bool>* stop) {
    auto next = Clock::now();
    std::size_t sent = 0;
    for (; sent < count && !(stop && *stop); ++sent) {
        std::this_thread::sleep_until(next);
        if (!pty.writeAll(benchReport(sent), stop))
            break;
        // Advancing from the planned time, not from now, keeps delays from adding up: at 1000 us
        // the fifth report is due 4000 us after the start, however late the fourth was.
        next += interval;
    }
    return sent;
}

std::size_t feedLineRate(BenchPty& pty, std::size_t count, std::chrono::microseconds gap,
                         const std::atomic<bool>* stop) {
    // 10 bits at 9600 baud take 1041.7 us, rounded up.
    const auto characterTime = std::chrono::microseconds(1042);
    auto next = Clock::now();
    std::size_t sent = 0;
    for (; sent < count && !(stop && *stop); ++sent) {
        for (const char c : benchReport(sent)) {
            std::this_thread::sleep_until(next);
            if (!pty.writeAll(std::string_view(&c, 1), stop))
                return sent;
            next += characterTime;
        }
        // `next` already stands at the end of the last character, so an 8-character report with a
        // gap of 5000 us puts the next one 8 * 1042 + 5000 = 13336 us after its start.
        next += gap;
    }
    return sent;
}

std::size_t feedFlood(BenchPty& pty, std::size_t count, const std::atomic<bool>* stop) {
    std::string block;
    std::size_t sent = 0;
    while (sent < count) {
        block.clear();
        // Whole reports are added until the block reaches 64 KiB, so it can end a few characters
        // above that.
        for (; sent < count && block.size() < 65536; ++sent)
            block += benchReport(sent);
        if (!pty.writeAll(block, stop))
            return sent;
    }
    return sent;
}

} // namespace korvex::bench
