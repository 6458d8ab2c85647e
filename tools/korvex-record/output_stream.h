#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace korvex::record {

/// Bytes a standard stream keeps for a reader that does not keep up.
inline constexpr std::size_t kStreamBacklogLimit = 1024 * 1024;
/// How long the last write at the end waits for a reader that takes nothing.
inline constexpr std::chrono::milliseconds kStreamEndWait{250};

/// A standard stream of the recorder (stdout, stderr) that never waits for its reader: a full
/// pipe or a terminal stopped with Ctrl+S holds up neither the ports, nor the files, nor the
/// signals. What the stream does not take at once waits in a backlog of at most
/// kStreamBacklogLimit bytes, written as the reader takes it (from the event loop); a piece
/// that would pass the limit is dropped whole and counted, and once the backlog is written
/// `dropped` is called with that count. A piece reaches the stream whole or not at all.
///
/// A regular file is written as it is (it never waits on a reader); a socket (the journal's)
/// with MSG_DONTWAIT; a pipe, FIFO or terminal through a descriptor of its own opened
/// non-blocking, so the shared one keeps its flags. Lives on the thread of the Qt event loop.
class OutputStream {
public:
    using Dropped = std::function<void(std::uint64_t pieces)>;

    /// Writes to `fd` (not taken over).
    OutputStream(int fd, Dropped dropped);
    /// Writes what waits, waiting at most kStreamEndWait for the reader.
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    /// Writes `bytes` or keeps them in the backlog; gives 0, or the errno of a write that
    /// failed (EPIPE: the reader has gone); after a failure nothing more is written.
    int write(std::string_view bytes);

    /// Bytes waiting in the backlog.
    std::size_t backlog() const { return m_pending.size() - m_sent; }

    /// The errno of the failed open of a non-blocking descriptor of its own (no /proc), or 0:
    /// when set, the stream is written as it is and may wait on its reader.
    int ownOpenError() const { return m_ownOpenError; }

private:
    enum class Kind { Regular, Socket, Nonblocking };

    /// Writes from the backlog what the stream takes now; gives 0 or errno.
    int writePending();
    /// One write of what it takes now: bytes written, or -1 with errno.
    long writeSome(std::string_view bytes);
    void onWritable();
    void setWatching(bool on);

    int m_fd;
    int m_ownFd = -1;
    int m_ownOpenError = 0;
    Kind m_kind = Kind::Regular;
    Dropped m_dropped;
    std::string m_pending;
    std::size_t m_sent = 0;
    std::uint64_t m_droppedPieces = 0;
    int m_error = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace korvex::record
