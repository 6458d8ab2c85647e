#pragma once

#include "bus/long_options.h"
#include "bus/parse_result.h"
#include "korvex/version.h"
#include "serial/port_address.h"
#include "serial/report_gap.h"

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

/// What the command line asks for.
struct CommandLine {
    using Action = CommandAction;

    Action action = Action::Run;
    /// The ports of Comm 1 and Comm 2 (/dev/ttyS0 and /dev/ttyS1 unless given).
    PortMap ports{DevicePort{"/dev/ttyS0"}, DevicePort{"/dev/ttyS1"}};
    /// The capture file of --log-file, if given.
    std::optional<std::string> logFile;
    /// The events file of --events, if given.
    std::optional<std::string> eventsFile;
    /// The pcapng file of --pcap, if given.
    std::optional<std::string> pcapFile;
    /// The report gap of --report-gap: how long the line must be quiet for a report to be
    /// complete; when not given, each port's own (PortControl::setReportGap).
    std::optional<std::chrono::milliseconds> reportGap;
    /// Qt's standard options (-style STYLE, -platform NAME, ...) with their values, for
    /// QApplication.
    std::vector<std::string> qtOptions;
};

/// Reads `korvex [--port1 PORT] [--port2 PORT] [--log-file FILE] [--events FILE]
/// [--pcap FILE] [--report-gap MS] [--help] [--version]`; `arguments` leaves out the program name.
/// A value follows its option as the next argument or after '=' (--port1=sim). An unknown option, a
/// stray argument, a missing or empty value, a malformed port, a report gap that is not a whole
/// number of 1..1000 ms, or an option given twice is an error with its one-line reason, control
/// characters in it written as \xHH. --help wins over --version. Qt's standard options
/// (splitQtOptions) go to qtOptions. Opens nothing.
ParseResult<CommandLine> parseCommandLine(const std::vector<std::string>& arguments);

/// The usage text, ending in a line end.
std::string usageText();

/// For an error or an action other than Run: prints the usage (Help) or the version line
/// (Version) to `out`, or "korvex: REASON" and the usage to `err` (an error), and gives the
/// exit status (0, 0, 2). For Run it prints nothing and gives std::nullopt: the program goes
/// on.
std::optional<int> finishCommandLine(const ParseResult<CommandLine>& commandLine, std::ostream& out,
                                     std::ostream& err);

} // namespace korvex
