#pragma once

#include "traffic/line_file.h"
#include "traffic/local_time_stamp.h"

#include <memory>
#include <string>
#include <string_view>

namespace korvex {

class BusTraffic;
class EventLog;
struct BusEvent;

/// Prefix of the error line logged when a write to the events file fails.
inline constexpr std::string_view kEventsErrorPrefix = "Events File Error, ";

/// The events file of `--events`: one JSON object per line (bus/json_lines.h) for every report
/// received and every frame sent, each line written with one write call as it comes, nothing
/// buffered (line_file.h: whole lines, never waiting long).
class EventsFile {
public:
    /// Opens `path` for appending, creating it when missing, without waiting for a reader.
    /// Throws Failure with errno and its strerror text when it cannot.
    explicit EventsFile(const std::string& path);

    /// Writes the line for `event`. Throws Failure (errno, strerror) when the write
    /// fails, or a reader stalls.
    void write(const BusEvent& event);

private:
    LineFile m_file;
    LocalTimeStamp m_stamps;
};

/// Writes every event `traffic` records from now on into `file`, which the connection then
/// owns. The first failing write stops the events and appends one error line
/// (kEventsErrorPrefix, description, number) to `log`.
void recordEvents(BusTraffic& traffic, EventLog& log, std::unique_ptr<EventsFile> file);

} // namespace korvex
