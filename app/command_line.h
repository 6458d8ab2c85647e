#pragma once

#include "serial/port_spec.h"

#include <string>
#include <variant>
#include <vector>

namespace korvex {

/// The usage text of `korvex`.
extern const char* const kUsage;

/// What to run: the port map and the capture file (empty: none).
struct RunOptions {
    PortMap ports;
    std::string captureFile;
};

/// `--help`: print the usage and end. `--version`: print the version and end.
struct ShowHelp {};
struct ShowVersion {};
/// A bad command line: why, in one line.
struct BadArguments {
    std::string reason;
};

using CommandLine = std::variant<RunOptions, ShowHelp, ShowVersion, BadArguments>;

/// Parses the arguments after the program name:
/// [--port1 PORT] [--port2 PORT] [--log-file FILE] [--help] [--version].
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

} // namespace korvex
