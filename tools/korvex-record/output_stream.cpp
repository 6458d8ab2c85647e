#include "tools/korvex-record/output_stream.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace korvex::record {

OutputStream::OutputStream(int fd, Dropped dropped)
    : m_fd(fd)
    , m_dropped(std::move(dropped)) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
        m_kind = Kind::Regular;
        return;
    }
    if (S_ISSOCK(info.st_mode)) {
        m_kind = Kind::Socket;
    } else {
        // A descriptor of its own: setting O_NONBLOCK on the inherited one would change it
        // for the shell and every other program sharing the terminal or the pipe.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        m_ownFd = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_ownFd < 0) {
            // Without /proc the stream is written as it is; it may then wait on its reader.
            m_ownOpenError = errno;
            m_kind = Kind::Regular;
            return;
        }
        m_fd = m_ownFd;
        m_kind = Kind::Nonblocking;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    m_notifier->setEnabled(false);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { onWritable(); });
}

OutputStream::~OutputStream() {
    // Pieces dropped since the backlog last emptied are told now, before the last wait: a
    // count written to this same stream then goes out with what waits.
    if (m_droppedPieces > 0 && m_dropped)
        m_dropped(std::exchange(m_droppedPieces, 0));
    m_notifier.reset();
    const auto deadline = std::chrono::steady_clock::now() + kStreamEndWait;
    while (m_error == 0 && backlog() > 0 && writePending() == 0 && backlog() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{m_fd, POLLOUT, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
    }
    if (m_ownFd >= 0)
        ::close(m_ownFd);
}

int OutputStream::write(std::string_view bytes) {
    if (m_error != 0)
        return m_error;
    if (bytes.empty())
        return 0;
    if (backlog() == 0) {
        m_pending.clear();
        m_sent = 0;
        while (!bytes.empty()) {
            const long n = writeSome(bytes);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            m_error = n < 0 ? errno : EIO;
            return m_error;
        }
        if (bytes.empty())
            return 0;
        // What was not taken of a piece begun goes first, whatever the limit: the piece
        // stays whole.
        m_pending.assign(bytes);
        setWatching(true);
        return 0;
    }
    if (backlog() + bytes.size() > kStreamBacklogLimit) {
        ++m_droppedPieces;
        return 0;
    }
    // The part written is taken off once it is half the buffer, so appends stay cheap.
    if (m_sent > m_pending.size() / 2) {
        m_pending.erase(0, m_sent);
        m_sent = 0;
    }
    m_pending.append(bytes);
    return 0;
}

int OutputStream::writePending() {
    while (backlog() > 0) {
        const long n = writeSome(std::string_view(m_pending).substr(m_sent));
        if (n > 0) {
            m_sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        m_error = n < 0 ? errno : EIO;
        return m_error;
    }
    m_pending.clear();
    m_sent = 0;
    return 0;
}

long OutputStream::writeSome(std::string_view bytes) {
    if (m_kind == Kind::Socket)
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return ::write(m_fd, bytes.data(), bytes.size());
}

void OutputStream::onWritable() {
    if (writePending() != 0 || backlog() == 0) {
        setWatching(false);
        if (m_error == 0 && m_droppedPieces > 0 && m_dropped)
            m_dropped(std::exchange(m_droppedPieces, 0));
    }
}

void OutputStream::setWatching(bool on) {
    if (m_notifier)
        m_notifier->setEnabled(on);
}

} // namespace korvex::record
