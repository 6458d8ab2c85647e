#pragma once

#include "traffic/append_file.h"
#include "traffic/local_time.h"
#include "traffic/rotation.h"

#include <chrono>
#include <string>
#include <string_view>

namespace korvex {

/// How often a file is looked at (fstat) to find it removed while open.
inline constexpr std::chrono::seconds kRemovedLookInterval{1};

/// What comes of a file removed while open.
enum class RemovedFile {
    /// Written on to the end: the file opened is the run's file.
    WrittenOn,
    /// Made again under its name: the file is looked at on each open and at most once every
    /// kRemovedLookInterval of the clock.
    MadeAgain,
};

/// The file of a name (--log-file, --events, --pcap) that entries go to under a rotation.
///
/// Each entry reaches the file with one write (AppendFile: whole or not at all), so an entry
/// is never split, not between two files either. With a rotation it writes to dated names
/// (file_naming.h): a new file when the hour or day of an entry differs from the current
/// file's, or before an entry would take the file past the size (an entry larger than the
/// size gets a file of its own). A file removed while open comes to what `removed` says. A
/// `fileHeader` goes into every file opened before its first entry, in the same write.
class RotatingFile {
public:
    /// Names the first file after `clock()`; opens nothing.
    RotatingFile(std::string path, Rotation rotation, std::string fileHeader, RemovedFile removed,
                 Clock clock);

    /// Closes the file and opens the current name again (creating it). Gives 0 or the errno.
    int open();
    /// Closes the file; the next write opens the current name.
    void close() { m_file.close(); }
    /// Names the file after the hour or day of `clock()` (Hourly, Daily), as before a reopen.
    void nameForNow();

    /// Appends `entry` (whole lines, received at `time`) to the file it goes to, opening or
    /// starting one as the rotation asks. Gives 0 or the errno; the entry is not in any file
    /// then.
    int write(TimePoint time, std::string_view entry);

    /// The name of the file written now (the last one tried after a failure).
    const std::string& currentPath() const { return m_currentPath; }

private:
    /// Opens the file `entry` goes to; 0 or the errno.
    int prepare(TimePoint time, std::size_t size);
    /// Whether an entry of `size` would take the open file past the size of the rotation.
    bool full(std::size_t size) const;
    /// The size-rotated name after the current one: the serial counts on within the second
    /// of `time` and starts again at 1 in a new second. Touches no file.
    std::string nextSizeName(TimePoint time);
    std::string nameFor(TimePoint time);

    std::string m_path;
    Rotation m_rotation;
    std::string m_fileHeader;
    RemovedFile m_removed;
    Clock m_clock;
    AppendFile m_file;
    std::string m_currentPath;
    std::string m_period;
    /// The stamp and serial of the last size-rotated name.
    std::string m_sizeStamp;
    int m_sizeSerial = 0;
    /// Whether the file open now has its header (or none is needed).
    bool m_headed = true;
    TimePoint m_lookedAt;
};

} // namespace korvex
