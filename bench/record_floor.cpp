// The recorder bench's floor: the least a recorder of report boundaries and times can do.
// One thread, epoll on every port, a clock read per read, the epoll timeout ending a report
// (the first port whose last character is 10 ms old), and one write per report of a stamped
// line to OUTPUT (`{"t":"HH:MM:SS.uuuuuu","port":N,"raw":"..."}`, the same "raw" member as
// korvex-record's events file, so that the bench checks both alike). Ends on SIGTERM.
// Usage: korvex_bench_record_floor OUTPUT PORT...

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/epoll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kGapNs = 10'000'000;
constexpr std::size_t kMaxReport = 256;

volatile std::sig_atomic_t g_stop = 0;

struct Port {
    int fd = -1;
    std::string report;
    timespec first{}; // when the report's first character came (its stamp)
    timespec last{};  // when its last character came (the gap runs from here)
};

long nsBetween(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * 1'000'000'000L + (to.tv_nsec - from.tv_nsec);
}

/// Writes the port's report as one line and empties it.
void writeReport(int out, std::size_t index, Port& port, long utcOffset) {
    const long seconds = (port.first.tv_sec + utcOffset) % 86400;
    char line[kMaxReport + 64];
    const int head = std::snprintf(
        line, sizeof line, "{\"t\":\"%02ld:%02ld:%02ld.%06ld\",\"port\":%zu,\"raw\":\"",
        seconds / 3600, seconds / 60 % 60, seconds % 60, port.first.tv_nsec / 1000, index + 1);
    std::string text(line, static_cast<std::size_t>(head));
    text += port.report;
    text += "\"}\n";
    if (::write(out, text.data(), text.size()) < 0)
        std::perror("write");
    port.report.clear();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: korvex_bench_record_floor OUTPUT PORT...\n");
        return 2;
    }
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    if (out < 0 || poller < 0) {
        std::perror("korvex_bench_record_floor");
        return 1;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long utcOffset = local.tm_gmtoff;

    std::vector<Port> ports(static_cast<std::size_t>(argc - 2));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        Port& port = ports[i];
        port.fd = ::open(argv[i + 2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings{};
        if (port.fd < 0 || tcgetattr(port.fd, &settings) != 0) {
            std::perror(argv[i + 2]);
            return 1;
        }
        cfmakeraw(&settings);
        cfsetspeed(&settings, B9600);
        settings.c_cflag |= CLOCAL | CREAD;
        tcsetattr(port.fd, TCSANOW, &settings);
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.u64 = i;
        epoll_ctl(poller, EPOLL_CTL_ADD, port.fd, &interest);
    }

    std::array<epoll_event, 16> ready{};
    int timeoutMs = -1;
    while (!g_stop) {
        const int count =
            epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), timeoutMs);
        if (count < 0 && errno != EINTR) {
            std::perror("epoll_wait");
            return 1;
        }
        timespec clock{};
        if (count <= 0)
            clock_gettime(CLOCK_REALTIME, &clock);
        for (int r = 0; r < count; ++r) {
            const std::size_t index = ready[static_cast<std::size_t>(r)].data.u64;
            Port& port = ports[index];
            char buffer[kMaxReport];
            clock_gettime(CLOCK_REALTIME, &clock);
            const ssize_t n = ::read(port.fd, buffer, kMaxReport - port.report.size());
            for (ssize_t i = 0; i < n; ++i) {
                if (port.report.empty())
                    port.first = clock;
                port.report += buffer[i];
                if (port.report.size() == kMaxReport)
                    writeReport(out, index, port, utcOffset);
            }
            if (n > 0)
                port.last = clock;
        }
        // Reports whose gap has passed end now; the nearest gap still running sets the timeout.
        long nearestNs = -1;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            Port& port = ports[i];
            if (port.report.empty())
                continue;
            const long left = kGapNs - nsBetween(port.last, clock);
            if (left <= 0)
                writeReport(out, i, port, utcOffset);
            else if (nearestNs < 0 || left < nearestNs)
                nearestNs = left;
        }
        timeoutMs = nearestNs < 0 ? -1 : static_cast<int>((nearestNs + 999'999) / 1'000'000);
    }
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (!ports[i].report.empty())
            writeReport(out, i, ports[i], utcOffset);
    return 0;
}
