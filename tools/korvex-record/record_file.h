#pragma once

#include "traffic/local_time.h"
#include "tools/korvex-record/record_options.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace korvex::record {

/// How much of one port's recording a file keeps in memory while it cannot be written.
inline constexpr std::size_t kPortMemoryLimit = 1024 * 1024;
inline constexpr std::chrono::milliseconds kFileRetryInterval{5000};
/// How long a write waits for a reader (a FIFO, a pipe) that has stopped taking data before
/// it counts as failed.
inline constexpr std::chrono::milliseconds kFileStallLimit{250};

/// What a RecordFile is and how it talks back.
struct RecordFileSetup {
    /// The name given (--log-file, --events); rotated files get a dated form of it.
    std::string path;
    Rotation rotation;
    Clock clock = systemClock();
    std::size_t portMemoryLimit = kPortMemoryLimit;
    std::chrono::milliseconds retryInterval = kFileRetryInterval;
    /// The entry, in the file's own form, that tells that `count` entries of `port` were
    /// dropped while the file could not be written; written when writing works again.
    std::function<std::string(int port, std::uint64_t count, TimePoint time)> droppedEntry;
    /// Written into every file opened (the first, each rotated one, after a reopen or a
    /// retry) before its first entry, in the same write: for a file of blocks (pcapng) whose
    /// every file and every reopening must start a section of its own. Counts towards the
    /// size of a rotation. Empty: nothing.
    std::string fileHeader;
    /// Takes a one-line message for the operator (the program writes it to stderr).
    std::function<void(const std::string& line)> complain;
};

/// An output file the recorder appends to: the capture file or the events file.
///
/// Each entry (all the lines of one report) reaches the file with one write, whole or not at
/// all, so a report is never split, not between two files either. With a rotation it writes
/// to dated names (file_naming.h): a new file when the hour or day of an entry differs from
/// the current file's, or before an entry would take the file past the size (an entry larger
/// than the size gets a file of its own). A file removed while open is made again. The open
/// never waits: a FIFO without a reader fails with ENXIO; a write waits at most
/// kFileStallLimit for a reader that takes nothing, then fails with EAGAIN (an entry of up
/// to PIPE_BUF bytes reaches a pipe whole or not at all).
///
/// When a write or an open fails, one line goes to `complain`, entries are kept in memory in
/// order (up to portMemoryLimit bytes a port; entries beyond are counted and dropped) and the
/// file is opened again every retryInterval; when that works the kept entries are written,
/// then one droppedEntry per port that lost any, and one line goes to `complain`. Lives on a
/// thread with a Qt event loop (the retry is a timer); the timer runs only while failing.
class RecordFile {
public:
    /// Opens (creating) the first file. Throws Failure (errno, strerror) when it cannot.
    explicit RecordFile(RecordFileSetup setup);
    /// Writes what is kept if the file can be written by now; `complain`s of what is left.
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    /// Appends `entry` (whole lines, ending in a line end) of `port`, received at `time`.
    void write(int port, TimePoint time, std::string_view entry);
    /// Closes the file and opens it again under its name (after logrotate moved it away).
    void reopen();
    /// Opens the file again and writes what is kept (the retry timer calls it).
    void retry();

    bool failing() const { return m_failing; }
    /// The name of the file written now (the last one tried while failing).
    const std::string& currentPath() const { return m_currentPath; }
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

    /// Opens `name` for appending; false (with errno kept in m_error) when it cannot.
    bool openFile(const std::string& name);
    void closeFile();
    /// The file `entry` goes to, opened; false when it cannot be opened.
    bool prepare(TimePoint time, std::size_t size);
    /// The size-rotated name after the current one: the serial counts on within the second
    /// of `time` and starts again at 1 in a new second. Touches no file.
    std::string nextSizeName(TimePoint time);
    std::string nameFor(TimePoint time);
    /// Writes the entry whole; false (errno in m_error, the file as it was) when it cannot.
    bool writeWhole(std::string_view entry, std::uint64_t sizeBefore);
    /// Waits until the file takes data again; false once `deadline` has passed.
    bool waitWritable(std::chrono::steady_clock::time_point deadline) const;
    bool tryWrite(TimePoint time, std::string_view entry);
    void keep(int port, TimePoint time, std::string_view entry);
    void startFailing();
    /// Writes the kept entries and the dropped counts; false when a write fails again.
    bool writeKept();
    void say(const std::string& line) const;

    RecordFileSetup m_setup;
    int m_fd = -1;
    std::string m_currentPath;
    std::string m_period;
    /// The stamp and serial of the last size-rotated name.
    std::string m_sizeStamp;
    int m_sizeSerial = 0;
    std::uint64_t m_size = 0;
    /// Whether the file open now has its header (or none is needed).
    bool m_headed = true;
    int m_error = 0;
    bool m_failing = false;
    std::deque<Kept> m_kept;
    std::map<int, PortMemory> m_memory;
    QTimer m_retryTimer;
};

} // namespace korvex::record
