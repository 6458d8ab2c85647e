#pragma once

#include "bus/bus_state.h"
#include "tools/korvex-record/local_time.h"
#include "tools/korvex-record/port_recorder.h"
#include "tools/korvex-record/record_file.h"
#include "tools/korvex-record/record_options.h"
#include "tools/korvex-record/recorded.h"

#include <functional>
#include <memory>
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
/// file, events file, human or JSON lines on stdout), in the order the reports come.
class Recorder {
public:
    Recorder(const RecordOptions& options, Clock clock, RecorderStreams streams,
             PortControl::BackendFactory factory = {});
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// Creates the files and opens the ports, then says which ports it records; ports that
    /// fail are tried again later. Gives false, after one line for each failure, when nothing
    /// can be recorded: a file cannot be created, or no port opens.
    bool start();
    /// Writes what has been received on every port, closes the ports and the files.
    void stop();
    /// Closes the files and opens them again under their names (SIGHUP).
    void reopenFiles();

    /// Takes one report or line error of a port (what the ports call).
    void take(const Recorded& recorded);

private:
    std::unique_ptr<RecordFile> makeFile(const std::string& path, RecordFileSetup setup);
    void writeOut(std::string_view bytes);

    RecordOptions m_options;
    Clock m_clock;
    RecorderStreams m_streams;
    PortControl::BackendFactory m_factory;
    std::unique_ptr<RecordFile> m_capture;
    std::unique_ptr<RecordFile> m_events;
    std::unique_ptr<RecordFile> m_pcap;
    std::vector<std::unique_ptr<PortRecorder>> m_ports;
    /// What each port's bus has told so far (SETUP values adopted), by port number - 1.
    std::vector<BusState> m_busStates;
    bool m_outBroken = false;
};

} // namespace korvex::record
