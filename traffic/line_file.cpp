#include "traffic/line_file.h"

#include "bus/failure.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

[[noreturn]] void throwErrno(int number) {
    throw systemFailure(number);
}

/// Blocks SIGPIPE on this thread while alive, so that a write to a pipe whose reader has gone
/// fails with EPIPE instead of ending the program; a SIGPIPE raised meanwhile is taken back.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_saved);
    }
    ~SigpipeBlock() {
        if (!m_wasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{0, 0};
                sigtimedwait(&m_pipe, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_saved{};
    bool m_wasPending = false;
};

} // namespace

LineFile::LineFile(const std::string& path) {
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of waiting for one,
    // and a reader that stops taking data cannot hold a write for ever.
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0644);
    if (m_fd < 0)
        throwErrno(errno);
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        const int number = errno;
        ::close(m_fd);
        throwErrno(number);
    }
    m_regular = S_ISREG(info.st_mode);
}

LineFile::~LineFile() {
    ::close(m_fd);
}

void LineFile::writeLine(std::string_view line) {
    if (m_regular) {
        write(line);
        return;
    }
    const SigpipeBlock block;
    write(line);
}

void LineFile::write(std::string_view line) {
    const auto deadline = std::chrono::steady_clock::now() + kLineFileStallLimit;
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + written, line.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        const int number = n < 0 ? errno : ENOSPC;
        if (number == EINTR)
            continue;
        if ((number == EAGAIN || number == EWOULDBLOCK) && waitWritable(deadline))
            continue;
        // A line cut short would read back as a shorter line of its own: cut the part written
        // off again where the file allows it (a regular file; a pipe keeps what it took).
        struct stat info {};
        if (written > 0 && m_regular && ::fstat(m_fd, &info) == 0)
            // Nothing to do when this fails too; the write failure is reported either way.
            (void)::ftruncate(m_fd, info.st_size - static_cast<off_t>(written));
        if (number == EAGAIN || number == EWOULDBLOCK)
            throw systemFailure(number, "the reader has taken nothing for " +
                                            std::to_string(kLineFileStallLimit.count()) + " ms");
        throwErrno(number);
    }
}

bool LineFile::waitWritable(std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{m_fd, POLLOUT, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace korvex
