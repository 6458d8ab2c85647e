/*
 * Makes a raw pseudo-terminal pair and lets a test act as the device on its master end, while the
 * port under test opens the slave by path. Both descriptors stay open from construction until
 * closeMaster, which the destructor calls too. The master is non-blocking, so writing and reading
 * loop within a bound and cannot hang the test.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvex::test {

PtyPair::PtyPair() {
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_path = name;
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    closeMaster();
}

void PtyPair::write(std::string_view bytes) {
    for (int attempt = 0; !bytes.empty() && attempt < 1000; ++attempt) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n > 0)
            bytes.remove_prefix(static_cast<std::size_t>(n));
        else
            ASSERT_EQ(errno, EAGAIN) << "write on the pty master";
    }
    ASSERT_TRUE(bytes.empty()) << "the pty master kept refusing bytes";
}

std::string PtyPair::read(std::size_t count, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{m_master, POLLIN, 0};
        poll(&wait, 1, 10);
        // Each chunk is appended whole, so the result can exceed `count`: with 10 wanted and 6
        // held, a 20-byte read returns 26.
        char chunk[4096];
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0)
            got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

void PtyPair::closeMaster() {
    // The slave first: the port's own descriptor is then the only one left on it.
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // Marks both as closed, so the destructor's later call closes nothing twice.
    m_slave = -1;
    m_master = -1;
}

} // namespace korvex::test
