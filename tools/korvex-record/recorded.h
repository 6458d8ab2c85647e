#pragma once

#include "traffic/local_time.h"

#include <string>

namespace korvex::record {

/// One thing a port gave the recorder.
struct Recorded {
    enum class Kind {
        /// A report as the board sent it: `bytes` are its characters.
        Report,
        /// A line error the port reported: `bytes` is the event-log line the window logs for
        /// it ("Framing Error", ...).
        LineError,
    };
    Kind kind = Kind::Report;
    /// The port's number: its place among the --port options, from 1.
    int port = 1;
    /// A report's arrival (its first character's take), a line error's hand-over.
    TimePoint time;
    std::string bytes;
};

} // namespace korvex::record
