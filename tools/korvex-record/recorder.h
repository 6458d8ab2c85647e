#pragma once

#include "bus/bus_event.h"
#include "bus/bus_state.h"
#include "bus/failure.h"
#include "bus/repeat_limiter.h"
#include "tools/korvex-record/line_error.h"
#include "tools/korvex-record/port_recorder.h"
#include "tools/korvex-record/record_options.h"
#include "traffic/line_file.h"
#include "traffic/local_time.h"
#include "traffic/local_time_stamp.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvex::record {

/// Where the recorder's own messages and its standard output go.
struct RecorderStreams {
    /// Takes one line (without line end) for stderr.
    std::function<void(const std::string& line)> complain;
    /// Writes bytes to stdout whole; gives 0, or the errno of a write that failed.
    std::function<int(std::string_view bytes)> out;
};

/// The recorder: every port of the options recorded into the outputs they ask for (capture
/// file, events file, human or JSON lines on stdout), in the order the reports come: each
/// report's one BusEvent, explained with its port's bus state, goes to every output by
/// reference, and its lines (traffic/) share one stamp, its arrival's. A line error of a port
/// that comes more than RepeatLimiter::kLinesPerWindow times a second comes out once a second
/// with its count ("Framing Error (repeated 1,843 times)").
class Recorder {
public:
    Recorder(const RecordOptions& options, Clock clock, RecorderStreams streams,
             PortControl::BackendFactory factory = {});
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// Creates the files and begins opening the ports; gives false, after one line, when a
    /// file cannot be created. The opens hold nothing up: reports of a port that is open are
    /// recorded while the others still open. Once every port's first open has ended it says
    /// which ports it records, and ports that failed are tried again later; when none opened,
    /// one line for each failure and `nothingToRecord` is called (nothing is tried again).
    bool start(std::function<void()> nothingToRecord);
    /// Writes what has been received on every port, closes the ports and the files.
    void stop();
    /// Closes the files and opens them again under their names (SIGHUP).
    void reopenFiles();

    /// Takes one report of a port (what the ports call): fills in its explanation and totals
    /// from the port's bus state and hands it to every output.
    void take(BusEvent& event);
    /// Takes one line error of a port (what the ports call).
    void takeLineError(const LineError& lineError);

private:
    std::unique_ptr<LineFile> makeFile(const std::string& path, LineFileSetup setup);
    void writeOut(std::string_view bytes);
    void firstOpensEnded();
    /// A line error to the capture file and stdout.
    void writeLineError(const LineError& lineError);
    /// "[N] " on the capture lines when several ports share the file.
    std::optional<int> portTag(int port) const;
    /// The count lines of line errors due by `by`.
    void writeCounts(RepeatLimiter::Clock::time_point by);
    void scheduleCounts();

    RecordOptions m_options;
    Clock m_clock;
    RecorderStreams m_streams;
    PortControl::BackendFactory m_factory;
    std::unique_ptr<LineFile> m_capture;
    std::unique_ptr<LineFile> m_events;
    std::unique_ptr<LineFile> m_pcap;
    std::vector<std::unique_ptr<PortRecorder>> m_ports;
    /// What each port's bus has told so far (SETUP values adopted), by port number - 1.
    std::vector<BusState> m_busStates;
    bool m_outBroken = false;
    /// The stamp of every line; a report's lines share the one stamp of its arrival.
    LocalTimeStamp m_stamps;
    /// Line errors by port: a flood of one comes out once a second with its count.
    RepeatLimiter m_lineErrors;
    QTimer m_countTimer;
    std::function<void()> m_nothingToRecord;
    /// The failure of each port's first open, while they run.
    std::vector<std::optional<Failure>> m_firstOpens;
    std::size_t m_opensLeft = 0;
};

} // namespace korvex::record
