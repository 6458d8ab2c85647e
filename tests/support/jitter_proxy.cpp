/*
 * Relays one loopback TCP connection at a time to a local server, holding each piece the server
 * sends for a random time before the client gets it. The constructor opens the listener and starts
 * the thread; run() accepts a client, connects to the server and queues pieces with their release
 * times, while client bytes are forwarded without a hold. The destructor stops and joins that
 * thread.
 */
#include "tests/support/jitter_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <random>
#include <string>

namespace korvex::test {

namespace {

/// The longest a wait of the proxy's lasts, so that it sees its stop.
constexpr std::chrono::milliseconds kLongestWait{20};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Without this the kernel could hold back small writes and merge them, blurring the piece timing.
void noDelay(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

/// Writes all of `bytes`, waiting (bounded) while the socket is full; false when it fails.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    // A try that sends nothing polls for up to 10 ms, so 500 tries spend at most about 5 s in
    // poll.
    for (int tries = 0; done < bytes.size() && tries < 500; ++tries) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the test process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd out{fd, POLLOUT, 0};
        poll(&out, 1, 10);
    }
    return done == bytes.size();
}

} // namespace

JitterProxy::JitterProxy(std::uint16_t serverPort, std::chrono::milliseconds maxHold,
                         std::uint32_t seed)
    : m_serverPort(serverPort)
    , m_maxHold(maxHold)
    , m_seed(seed) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname reads back for m_port.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

JitterProxy::~JitterProxy() {
    // The listener is closed only after the join, because the thread still polls and accepts on
    // it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void JitterProxy::run() {
    std::mt19937 random(m_seed);
    // Drawn in microseconds, both ends included: a maximum of 5 ms gives 0 to 5000.
    std::uniform_int_distribution<long> hold(0, std::chrono::microseconds(m_maxHold).count());
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(kLongestWait.count())) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(m_serverPort);
        if (server < 0 ||
            ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);

        struct Piece {
            Clock::time_point release;
            std::string bytes;
        };
        std::deque<Piece> held;
        Clock::time_point lastRelease{};
        bool open = true;
        char buffer[4096];
        while (open && !m_stop) {
            const Clock::time_point now = Clock::now();
            while (!held.empty() && held.front().release <= now) {
                if (!writeAll(client, held.front().bytes)) {
                    open = false;
                    break;
                }
                ++m_pieces;
                held.pop_front();
            }
            auto wait = kLongestWait;
            // Wakes for the next release if that comes before kLongestWait. Rounding up avoids a
            // run of zero waits in the last fraction of a millisecond.
            if (!held.empty())
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                          held.front().release - Clock::now()));
            pollfd fds[2] = {{server, POLLIN, 0}, {client, POLLIN, 0}};
            // A release already past makes the wait negative, which poll would take as no time
            // limit, hence the floor of 0.
            if (poll(fds, 2, static_cast<int>(std::max<long>(wait.count(), 0))) <= 0)
                continue;
            // Any event counts, hang-up and error included; recv then returns 0 or less and the
            // connection ends.
            if (fds[0].revents != 0) {
                const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false;
                    continue;
                }
                // In order: a piece leaves no earlier than the one before it.
                const Clock::time_point release =
                    std::max(lastRelease, Clock::now() + std::chrono::microseconds(hold(random)));
                // If the last piece leaves at 8 ms and a new one draws 4 ms, the new one also gets
                // 8 ms.
                lastRelease = release;
                held.push_back({release, std::string(buffer, static_cast<std::size_t>(n))});
            }
            if (fds[1].revents != 0) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0 || !writeAll(server, std::string(buffer, static_cast<std::size_t>(n))))
                    open = false;
            }
        }
        ::close(client);
        ::close(server);
    }
}

} // namespace korvex::test
