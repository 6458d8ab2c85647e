#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace korvex::test {

/// A TCP proxy on 127.0.0.1 in front of a server on 127.0.0.1, one client at a time, that
/// holds each piece the server sends a random time from 0 to `maxHold` before passing it on,
/// in order (a piece never overtakes the one before it), as a Wi-Fi bridge does. What the
/// client sends goes on at once. Each piece is one read from the server, passed on as one
/// segment (TCP_NODELAY). Runs on a thread of its own, every wait bounded; ends with its
/// object (or when either side closes).
class JitterProxy {
public:
    using Clock = std::chrono::steady_clock;

    /// Listens on a free port of 127.0.0.1 for a client and connects each to
    /// 127.0.0.1:`serverPort`. `seed` makes the holds repeatable.
    JitterProxy(std::uint16_t serverPort, std::chrono::milliseconds maxHold,
                std::uint32_t seed = 20);
    ~JitterProxy();

    JitterProxy(const JitterProxy&) = delete;
    JitterProxy& operator=(const JitterProxy&) = delete;

    /// The port to connect to; 0 when it could not listen.
    std::uint16_t port() const { return m_port; }
    /// Pieces passed on so far.
    std::uint64_t pieces() const { return m_pieces; }

private:
    void run();

    std::uint16_t m_serverPort;
    std::chrono::milliseconds m_maxHold;
    std::uint32_t m_seed;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_pieces{0};
    std::thread m_thread;
};

} // namespace korvex::test
