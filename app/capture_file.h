#pragma once

#include "traffic/line_file.h"
#include "traffic/local_time_stamp.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace korvex {

class EventLogModel;

/// Prefix of the error line logged when a write to the capture file fails.
inline constexpr std::string_view kCaptureErrorPrefix = "Capture File Error, ";

/// The capture file of `--log-file`: one line per event-log line, local time to the
/// millisecond (for a report's lines the arrival of its first character, else the time it
/// was logged), a space, the escaped bytes (bus/capture_format.h), a line end; each line is
/// written with one write call as it comes, nothing buffered (line_file.h: whole lines, never
/// waiting long).
class CaptureFile {
public:
    /// Opens `path` for appending, creating it when missing, without waiting for a reader.
    /// Throws Failure with errno and its strerror text when it cannot.
    explicit CaptureFile(const std::string& path);

    /// Writes the line for `bytes`, stamped with `time` (a report's arrival, else when the
    /// line was logged). Throws Failure (errno, strerror) when the write fails, or a
    /// reader stalls.
    void write(std::string_view bytes, std::chrono::system_clock::time_point time);

private:
    LineFile m_file;
    LocalTimeStamp m_stamps;
};

/// Captures every line appended to `log` from now on into `file`, which `log`'s observer then
/// owns. The first failing write stops the capture and appends one error line
/// (kCaptureErrorPrefix, description, number) to `log`; that line is not captured.
void captureEventLog(EventLogModel& log, std::unique_ptr<CaptureFile> file);

} // namespace korvex
