#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

/// How long a write waits for a reader (a FIFO, a pipe, a terminal) that has stopped taking
/// data before it gives up.
inline constexpr std::chrono::milliseconds kLineFileStallLimit{250};

/// One open file that whole entries are appended to, never holding its thread up for long:
/// the open does not wait (a FIFO without a reader fails with ENXIO) and a write waits at most
/// kLineFileStallLimit for a reader that takes nothing. Failures come back as errno values;
/// the file stays open after one.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    /// Opens `path` for appending, creating it (0644) when missing; never becomes the
    /// controlling terminal. Closes the file open before. Gives 0 or the errno (nothing open).
    int open(const std::string& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    /// Writes `bytes` as they are, nothing buffered, with as many write calls as it takes.
    /// They reach a regular file whole or not at all: a part cut short by a full disk or a
    /// size limit is cut off again. Gives 0 or the errno: EAGAIN when a reader has taken
    /// nothing for kLineFileStallLimit, EPIPE (no SIGPIPE) when the reader has gone.
    int write(std::string_view bytes);

    /// Looks at the file again (fstat): its size and whether it still has a name. Gives 0 or
    /// the errno.
    int look();
    /// Whether the last look (or the open) found the file removed: no name leads to it.
    bool removed() const { return m_removed; }
    /// The file's size at the last look, plus what was written since.
    std::uint64_t size() const { return m_size; }

private:
    int writeAll(std::string_view bytes);
    /// Waits until the descriptor takes data again; false once `deadline` has passed.
    bool waitWritable(std::chrono::steady_clock::time_point deadline) const;

    int m_fd = -1;
    bool m_regular = false;
    bool m_removed = false;
    std::uint64_t m_size = 0;
};

} // namespace korvex
