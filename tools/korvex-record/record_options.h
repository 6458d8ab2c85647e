#pragma once

#include "bus/long_options.h"
#include "bus/parse_result.h"
#include "serial/port_address.h"
#include "serial/report_gap.h"
#include "traffic/rotation.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korvex::record {

/// The events file name that stands for standard output.
inline constexpr const char* kStandardOutput = "-";

/// The smallest size --rotate takes.
inline constexpr std::uint64_t kMinRotateBytes = 1024;

/// What the recorder's command line asks for.
struct RecordOptions {
    using Action = CommandAction;

    Action action = Action::Run;
    /// The ports to record, in the order given; port number N is ports[N - 1].
    std::vector<PortAddress> ports;
    /// The capture file of --log-file.
    std::optional<std::string> logFile;
    /// The events file of --events; kStandardOutput for stdout.
    std::optional<std::string> eventsFile;
    /// The pcapng file of --pcap.
    std::optional<std::string> pcapFile;
    Rotation rotation;
    /// When not given, each port's own (PortControl::setReportGap).
    std::optional<int> reportGapMs;
    bool quiet = false;

    /// Whether the human lines go to stdout (not --quiet, and stdout not taken by --events -).
    bool humanLines() const;
};

/// Reads `korvex-record [--port PORT]... [--log-file FILE] [--events FILE] [--pcap FILE]
/// [--rotate hourly|daily|SIZE] [--report-gap MS] [--quiet] [--help] [--version]`;
/// `arguments` leaves out the program name. A value follows its option as the next argument
/// or after '='. --port may be given many times (each a different port), the others once.
/// SIZE is a whole number of bytes, or of K, M or G (1024-based), at least 1K; MS is 1 to 1000.
/// Errors (each with its reason): an unknown option, a stray argument, a missing or empty
/// value, a malformed port or number, no --port, a port given twice, --rotate without a file
/// to rotate, the same file for two outputs, `-` as the capture or pcapng file, and --quiet with no
/// file (nothing would be recorded). --help wins over --version. Opens nothing.
ParseResult<RecordOptions> parseRecordOptions(const std::vector<std::string>& arguments);

/// The usage text, ending in a line end.
std::string recordUsageText();

/// The version line --version prints.
std::string recordVersionLine();

/// For an error or an action other than Run: prints the usage (Help) or the version line
/// (Version) to `out`, or "korvex-record: REASON" and the usage to `err` (an error), and gives
/// the exit status (0, 0, 2). For Run it prints nothing and gives std::nullopt.
std::optional<int> finishRecordOptions(const ParseResult<RecordOptions>& options, std::ostream& out,
                                       std::ostream& err);

} // namespace korvex::record
