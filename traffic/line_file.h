#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace korvex {

/// How long a write waits for a reader (a FIFO, a pipe, a terminal) that has stopped taking
/// data before it gives up.
inline constexpr std::chrono::milliseconds kLineFileStallLimit{250};

/// An append-only file of text lines, shared by the capture file and the events file. It never
/// holds up the GUI thread for long: the open does not wait (a FIFO without a reader fails
/// with ENXIO), and a write waits at most kLineFileStallLimit for a reader that takes nothing.
class LineFile {
public:
    /// Opens `path` for appending, creating it (0644) when missing; never becomes the
    /// controlling terminal. Throws Failure with errno and its strerror text when it
    /// cannot.
    explicit LineFile(const std::string& path);
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    /// Writes `line` (its line end included) as it is, nothing buffered. A line reaches a
    /// regular file whole or not at all: a line cut short by a full disk or a size limit is
    /// cut off again. Throws Failure (errno, strerror) when the write fails; EAGAIN when a
    /// reader has taken nothing for kLineFileStallLimit; EPIPE (no SIGPIPE) when the reader
    /// has gone. After a failure the file is of no further use.
    void writeLine(std::string_view line);

private:
    /// Waits until the descriptor takes data again or the stall limit passes; false when it
    /// passed.
    bool waitWritable(std::chrono::steady_clock::time_point deadline) const;
    void write(std::string_view line);

    int m_fd = -1;
    bool m_regular = false;
};

} // namespace korvex
