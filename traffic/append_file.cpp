#include "traffic/append_file.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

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

AppendFile::~AppendFile() {
    close();
}

int AppendFile::open(const std::string& path) {
    close();
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of waiting for one,
    // and a reader that stops taking data cannot hold a write for ever.
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0644);
    if (m_fd < 0)
        return errno;
    if (const int error = look()) {
        close();
        return error;
    }
    return 0;
}

void AppendFile::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int AppendFile::look() {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return errno;
    m_regular = S_ISREG(info.st_mode);
    m_removed = info.st_nlink == 0;
    m_size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int AppendFile::write(std::string_view bytes) {
    if (m_regular)
        return writeAll(bytes);
    const SigpipeBlock block;
    return writeAll(bytes);
}

int AppendFile::writeAll(std::string_view bytes) {
    const auto deadline = std::chrono::steady_clock::now() + kLineFileStallLimit;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        const int number = n < 0 ? errno : ENOSPC;
        if (number == EINTR)
            continue;
        if ((number == EAGAIN || number == EWOULDBLOCK) && waitWritable(deadline))
            continue;
        // A part would read back as an entry of its own: cut it off again where the file
        // allows it (a regular file; a pipe keeps what it took).
        struct stat info {};
        if (written > 0 && m_regular && ::fstat(m_fd, &info) == 0)
            // Nothing to do when this fails too; the write failure is reported either way.
            (void)::ftruncate(m_fd, info.st_size - static_cast<off_t>(written));
        return number;
    }
    m_size += bytes.size();
    return 0;
}

bool AppendFile::waitWritable(std::chrono::steady_clock::time_point deadline) const {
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
