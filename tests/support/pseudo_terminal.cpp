/*
 * Opens a raw pseudo-terminal pair and plays the board on its master end, while the port under
 * test opens the slave by path. Writes go on after short counts and wait in poll() for room; reads
 * take what the non-blocking master gives. A closed end is marked -1, so the close calls can be
 * repeated.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace korvex::test {

Pty::Pty() {
    char name[128] = {};
    termios raw{};
    // Given to openpty(), so the pair is raw from the start and no echo or newline translation
    // alters the bytes.
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_path = name;
    // Non-blocking lets readAvailable() stop when nothing waits and write() bound its wait for
    // room.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // A program the test starts must not hold the board's ends open.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty() {
    closeMaster();
}

dev_t Pty::device() const {
    struct stat info {};
    stat(m_path.c_str(), &info);
    return info.st_rdev;
}

bool Pty::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        // A count of 0 sets no errno, so EIO is reported instead of a stale value.
        const int error = n < 0 ? errno : EIO;
        if (error == EINTR)
            continue;
        if (error == EAGAIN) {
            pollfd room{m_master, POLLOUT, 0};
            const int ready =
                poll(&room, 1, static_cast<int>(kRoomWait / std::chrono::milliseconds(1)));
            // The write is tried again and may wait for a fresh kRoomWait, so a slow reader does
            // not fail a long write.
            if (ready > 0 || (ready < 0 && errno == EINTR))
                continue;
            ADD_FAILURE() << "no room on the pty master for " << kRoomWait.count() << " s";
            return false;
        }
        ADD_FAILURE() << "write on the pty master: " << std::strerror(error) << " (" << error
                      << ")";
        return false;
    }
    return true;
}

std::string Pty::readAvailable() {
    std::string got;
    char chunk[512];
    ssize_t n = 0;
    while ((n = ::read(m_master, chunk, sizeof chunk)) > 0)
        got.append(chunk, static_cast<std::size_t>(n));
    return got;
}

std::string Pty::read(std::size_t count, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{m_master, POLLIN, 0};
        // Waiting in 10 ms slices keeps the overrun of the deadline small. The result can be
        // shorter than `count` after a timeout, or longer, since a whole chunk is kept.
        poll(&wait, 1, 10);
        char chunk[512];
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0)
            got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

void Pty::closeSlave() {
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

void Pty::closeMaster() {
    closeSlave();
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

} // namespace korvex::test
