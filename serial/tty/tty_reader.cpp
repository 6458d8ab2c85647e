#include "serial/tty/tty_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvex {

namespace {

constexpr std::size_t kReadChunk = 512;

} // namespace

int TtyReader::start(int fd, Hooks hooks) {
    stop();
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return errno;
    m_fd = fd;
    m_hooks = std::move(hooks);
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return 0;
}

void TtyReader::wake() {
    // Only a reader that left the tty alone for want of room needs waking; the others look at
    // room() again after their next read anyway. A reader about to leave the tty alone has
    // said so before it asks room(), so a take after that question finds it parked.
    if (m_parked)
        signalWake();
}

void TtyReader::signalWake() {
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void TtyReader::stop() noexcept {
    if (m_thread.joinable()) {
        m_stop = true;
        signalWake();
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
    m_fd = -1;
}

void TtyReader::run() {
    char chunk[kReadChunk];
    while (!m_stop) {
        m_parked = true;
        const std::size_t room = m_hooks.room();
        m_parked = room == 0;
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {room > 0 ? m_fd : -1, POLLIN, 0}};
        timespec timeout{};
        timespec* wait = nullptr;
        // Without room the tty is not looked at, so no quiet can be seen: only a wake-up ends
        // the wait.
        const std::optional<Clock::time_point> deadline =
            room > 0 ? m_hooks.deadline() : std::nullopt;
        if (deadline) {
            const auto left = std::max(*deadline - Clock::now(), Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
            wait = &timeout;
        }
        const int ready = ppoll(fds, 2, wait, nullptr);
        if (ready < 0 && errno != EINTR) {
            m_hooks.lost(errno);
            return;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (m_stop)
            return;
        if (ready == 0 && deadline) {
            // The wait ran out its time and its last look, after the deadline, found the tty
            // empty: the line was quiet for the gap.
            m_hooks.quiet(Clock::now());
            continue;
        }
        if (ready > 0 && fds[1].revents != 0) {
            const ssize_t n = ::read(m_fd, chunk, std::min(room, sizeof chunk));
            const Arrival at = arrivalNow();
            if (n > 0) {
                m_hooks.received(std::string_view(chunk, static_cast<std::size_t>(n)), at);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // A read of nothing from a readable tty is the hang-up of the other end; any
                // other failure of a read leaves nothing to read either.
                m_hooks.lost(n == 0 ? EIO : errno);
                return;
            }
        }
    }
}

} // namespace korvex
