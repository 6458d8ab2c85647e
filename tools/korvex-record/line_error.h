#pragma once

#include "traffic/local_time.h"

#include <string>

namespace korvex::record {

/// A line error a port reported (bus/line_errors.h), or the count line of a flood of one.
struct LineError {
    /// The port's number: its place among the --port options, from 1.
    int port = 1;
    /// When the port handed it over, or when the count was told.
    TimePoint time;
    /// The line the window logs for it ("Framing Error", "Framing Error (repeated 3 times)").
    std::string text;
};

} // namespace korvex::record
