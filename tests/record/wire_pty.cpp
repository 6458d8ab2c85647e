/*
 * Plays the board's line over a raw pseudo-terminal pair, keeping both ends open until close();
 * send() paces its characters on the steady clock, sendAtOnce() does not.
 */
#include "tests/record/wire_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace korvex::record::test {

WirePty::WirePty() {
    char name[128] = {};
    termios raw{};
    // Raw mode turns off echo and line-end translation, so the bytes pass unchanged.
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_path = name;
    // A child started later (the recorder) must not hold the board's ends open.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

WirePty::~WirePty() {
    close();
}

void WirePty::send(std::string_view report, std::chrono::milliseconds quiet) {
    auto next = std::chrono::steady_clock::now();
    for (const char c : report) {
        std::this_thread::sleep_until(next);
        if (::write(m_master, &c, 1) != 1)
            throw std::runtime_error("write on the pty master failed");
        // Adding to the planned time, not to now(), keeps a late wake-up from shifting the later
        // characters: the tenth is due 9378 us after the first.
        next += kCharacterTime;
    }
    std::this_thread::sleep_until(next + quiet);
}

void WirePty::sendAtOnce(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n <= 0)
            throw std::runtime_error("write on the pty master failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WirePty::close() {
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // Makes a second call, such as the destructor's after a test's own, do nothing.
    m_slave = -1;
    m_master = -1;
}

} // namespace korvex::record::test
