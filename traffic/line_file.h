#pragma once

#include "traffic/local_time.h"
#include "traffic/rotating_file.h"
#include "traffic/rotation.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace korvex {

/// How much of one port's entries a KeepAndRetry file keeps in memory while it cannot write.
inline constexpr std::size_t kPortMemoryLimit = 1024 * 1024;
inline constexpr std::chrono::milliseconds kFileRetryInterval{5000};

/// What a LineFile does when a write or an open fails.
enum class WriteFailure {
    /// Throws Failure; the caller stops using the file (the window's files). A file removed
    /// while open is written on (RemovedFile::WrittenOn).
    Throw,
    /// Keeps the entries in memory and opens the file again every retryInterval (the
    /// recorder's files). A file removed while open is made again (RemovedFile::MadeAgain).
    KeepAndRetry,
};

/// What a LineFile is and how it talks back.
struct LineFileSetup {
    /// The name given (--log-file, --events, --pcap); rotated files get a dated form of it.
    std::string path;
    Rotation rotation;
    WriteFailure onFailure = WriteFailure::Throw;
    /// Names rotated files and paces the looks for a removed file.
    Clock clock = systemClock();
    /// Written into every file opened (the first, each rotated one, after a reopen or a
    /// retry) before its first entry, in the same write: for a file of blocks (pcapng) whose
    /// every file and every reopening must start a section of its own. Counts towards the
    /// size of a rotation. Empty: nothing.
    std::string fileHeader;
    /// KeepAndRetry: the most bytes of entries kept for one port.
    std::size_t portMemoryLimit = kPortMemoryLimit;
    /// KeepAndRetry: how often the file is opened again while failing.
    std::chrono::milliseconds retryInterval = kFileRetryInterval;
    /// KeepAndRetry: the entry, in the file's own form, that tells that `count` entries of
    /// `port` were dropped while the file could not be written; written when writing works
    /// again.
    std::function<std::string(int port, std::uint64_t count, TimePoint time)> droppedEntry;
    /// KeepAndRetry: takes a one-line message for the operator (the recorder writes it to
    /// stderr).
    std::function<void(const std::string& line)> complain;
};

/// The one writer of both programs' capture, events and pcapng files: an append-only file of
/// entries (whole lines, or pcapng blocks), each written with one write call as it comes,
/// nothing buffered, never holding its thread up for long, under a rotation
/// (rotating_file.h: whole entries, dated names, a removed file; append_file.h: the open and
/// the write that never wait long).
///
/// When a write or an open fails, Throw gives Failure (errno, description) to the caller.
/// KeepAndRetry says one line to `complain`, keeps entries in memory in order (up to
/// portMemoryLimit bytes a port; entries beyond are counted and dropped) and opens the file
/// again every retryInterval; when that works the kept entries are written, then one
/// droppedEntry per port that lost any, and one line goes to `complain`. The retry is a timer
/// of the thread's Qt event loop; it runs only while failing.
class LineFile {
public:
    /// Opens `path` for appending (no rotation, Throw), creating it (0644) when missing.
    /// Throws Failure (errno, strerror) when it cannot.
    explicit LineFile(const std::string& path);
    /// Opens (creating) the first file of `setup`. Throws Failure when it cannot.
    explicit LineFile(LineFileSetup setup);
    /// KeepAndRetry: writes what is kept if the file can be written by now; `complain`s of
    /// what is left.
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    /// Appends `entry` (whole lines, ending in a line end) of `port`, received at `time`.
    /// Throw: Failure when the write fails; EAGAIN (with the stall limit told) when a reader
    /// has taken nothing for kLineFileStallLimit; EPIPE (no SIGPIPE) when the reader has gone.
    void write(int port, TimePoint time, std::string_view entry);
    /// write() of `line` at the clock's time, for a file of one port.
    void writeLine(std::string_view line);
    /// Closes the file and opens it again under its name (after logrotate moved it away).
    void reopen();
    /// Opens the file again and writes what is kept (the retry timer calls it).
    void retry();

    bool failing() const { return m_failing; }
    /// The name of the file written now (the last one tried while failing).
    const std::string& currentPath() const { return m_file.currentPath(); }
    /// Bytes kept in memory for `port`.
    std::size_t keptBytes(int port) const;

private:
    struct Kept {
        int port;
        TimePoint time;
        std::string entry;
    };
    struct PortMemory {
        std::size_t bytes = 0;
        std::uint64_t dropped = 0;
    };

    /// What a failed write or open does: throws, or keeps the entry and starts failing.
    void failed(int error, int port, TimePoint time, std::string_view entry);
    void keep(int port, TimePoint time, std::string_view entry);
    void startFailing();
    /// Writes the kept entries and the dropped counts; false when a write fails again.
    bool writeKept();
    void say(const std::string& line) const;

    LineFileSetup m_setup;
    RotatingFile m_file;
    int m_error = 0;
    bool m_failing = false;
    std::deque<Kept> m_kept;
    std::map<int, PortMemory> m_memory;
    QTimer m_retryTimer;
};

} // namespace korvex
