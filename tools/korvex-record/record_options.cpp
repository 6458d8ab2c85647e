/*
 * Turns the recorder's argument list into a RecordOptions, or into an error with its reason.
 * parseRecordOptions takes one option at a time from a LongOptionReader, checks its value as it
 * comes, and checks how the options fit together once the list has ended. Help and version
 * requests leave between those two stages, so they need no port but do not hide a malformed value.
 * finishRecordOptions then takes the result and settles whether the program prints something and
 * exits or goes on to record.
 */
#include "tools/korvex-record/record_options.h"

#include "bus/long_options.h"
#include "korvex/version.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>

namespace korvex::record {

namespace {

// In the order of kOptions.
enum class Option { Port, LogFile, Events, Pcap, Rotate, ReportGap, Quiet, Help, Version };

// The reader reports an option by its row here and parseRecordOptions casts that row to Option, so
// a new option needs its row and its enumerator at the same position. --port is the one row that
// sets the third field, being the one option that may be repeated.
constexpr std::array<LongOption, 9> kOptions{{
    {"--port", true, true},
    {"--log-file", true},
    {"--events", true},
    {"--pcap", true},
    {"--rotate", true},
    {"--report-gap", true},
    {"--quiet", false},
    {"--help", false},
    {"--version", false},
}};

// Empty text is not a number, so a lone "K", which parseRotation cuts down to nothing, is refused.
// The cast is needed because std::isdigit is undefined for a negative char, which a non-ASCII byte
// can be.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

std::optional<std::uint64_t> parseNumber(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    if (!isDigits(text))
        return std::nullopt;
    const auto [ptr, status] = std::from_chars(text.data(), end, value);
    // A value too large for 64 bits is caught by status: 18446744073709551615 is still taken, one
    // more is not.
    if (ptr != end || status != std::errc())
        return std::nullopt;
    return value;
}

// "hourly", "daily", or a byte count with an optional K, M or G (either case).
std::optional<Rotation> parseRotation(std::string_view text) {
    if (text == "hourly")
        return Rotation{Rotation::Kind::Hourly, 0};
    if (text == "daily")
        return Rotation{Rotation::Kind::Daily, 0};
    std::uint64_t unit = 1;
    // Empty text has no back() to read, so it takes the default branch and is refused by
    // parseNumber.
    switch (text.empty() ? '\0' : std::toupper(static_cast<unsigned char>(text.back()))) {
    case 'K':
        unit = 1ull << 10;
        break;
    case 'M':
        unit = 1ull << 20;
        break;
    case 'G':
        unit = 1ull << 30;
        break;
    default:
        break;
    }
    // A unit of 1 means no suffix was found, so the last character stays: "64M" becomes "64" while
    // "4096" is kept whole. An unknown letter, as in "64T", stays too and makes parseNumber fail.
    if (unit != 1)
        text.remove_suffix(1);
    const std::optional<std::uint64_t> count = parseNumber(text);
    // Dividing the limit instead of multiplying the count keeps the check itself from overflowing.
    // With G the limit is 17179869183, so "17179869183G" passes and "17179869184G" is refused
    // instead of wrapping round to 0.
    if (!count || *count > std::numeric_limits<std::uint64_t>::max() / unit)
        return std::nullopt;
    return Rotation{Rotation::Kind::Size, *count * unit};
}

} // namespace

bool RecordOptions::humanLines() const {
    // An eventsFile that was not given compares unequal to the name, so without --events the human
    // lines stay on.
    return !quiet && eventsFile != std::string(kStandardOutput);
}

ParseResult<RecordOptions> parseRecordOptions(const std::vector<std::string>& arguments) {
    RecordOptions result;
    LongOptionReader reader(arguments, kOptions);
    std::vector<std::string> portTexts;
    bool help = false;
    bool version = false;

    while (!reader.atEnd()) {
        ParseResult<OptionWord> word = reader.next();
        if (!word)
            return ParseError{word.error()};
        const std::string& value = word->value;
        switch (static_cast<Option>(word->index)) {
        case Option::Port: {
            ParseResult<PortAddress> parsed = parsePortAddress(value);
            if (!parsed)
                return optionError("--port: " + parsed.error());
            // Duplicates are looked for in the text made from the parsed address, not in the
            // argument as typed, so two spellings that give the same address text count as one
            // port.
            const std::string text = portAddressText(*parsed);
            if (std::find(portTexts.begin(), portTexts.end(), text) != portTexts.end())
                return optionError("--port " + text + " given more than once");
            portTexts.push_back(text);
            result.ports.push_back(std::move(*parsed));
            break;
        }
        case Option::LogFile:
            if (value == kStandardOutput)
                return optionError("--log-file: the capture file cannot be standard output "
                                   "(the human lines go there; --events - for JSON Lines)");
            result.logFile = value;
            break;
        case Option::Events:
            result.eventsFile = value;
            break;
        case Option::Pcap:
            if (value == kStandardOutput)
                return optionError("--pcap: the pcapng file cannot be standard output");
            result.pcapFile = value;
            break;
        case Option::Rotate: {
            const std::optional<Rotation> rotation = parseRotation(value);
            if (!rotation)
                return optionError("--rotate: '" + value +
                                   "' is not hourly, daily or a size such as 64M (K, M or G)");
            // The minimum concerns sizes alone, since hourly and daily carry a maxBytes of 0.
            // "1023" and "0G" are refused here; "1K" gives 1024 and passes.
            if (rotation->kind == Rotation::Kind::Size && rotation->maxBytes < kMinRotateBytes)
                return optionError("--rotate: '" + value + "' is smaller than 1K");
            result.rotation = *rotation;
            break;
        }
        case Option::ReportGap: {
            const std::optional<int> gap = parseReportGapMs(value);
            if (!gap)
                return optionError("--report-gap: '" + value + "' is not a number of ms from " +
                                   std::to_string(kMinReportGapMs) + " to " +
                                   std::to_string(kMaxReportGapMs));
            result.reportGapMs = *gap;
            break;
        }
        case Option::Quiet:
            result.quiet = true;
            break;
        case Option::Help:
            help = true;
            break;
        case Option::Version:
            version = true;
            break;
        }
    }
    // Looked at after the loop, so a bad value is an error even beside --help, and --help wins
    // over --version in either order. The early return skips the checks below, which would
    // otherwise demand a --port.
    if (help) {
        result.action = RecordOptions::Action::Help;
        return result;
    }
    if (version) {
        result.action = RecordOptions::Action::Version;
        return result;
    }

    // JSON Lines on standard output leave no events file to rotate, so "-" does not count for
    // --rotate below.
    const bool eventsToFile = result.eventsFile && *result.eventsFile != kStandardOutput;
    if (result.ports.empty())
        return optionError("no --port given: name at least one port to record");
    if (result.logFile && result.eventsFile && *result.logFile == *result.eventsFile)
        return optionError("--log-file and --events name the same file '" + *result.logFile + "'");
    // The pairs point at the optionals in result, so *file is the optional and **file the name in
    // it. With the check above, this compares the three outputs pairwise.
    for (const auto& [name, file] :
         {std::pair{"--log-file", &result.logFile}, std::pair{"--events", &result.eventsFile}}) {
        if (*file && result.pcapFile && **file == *result.pcapFile)
            return optionError(std::string(name) + " and --pcap name the same file '" + **file +
                               "'");
    }
    if (result.rotation.kind != Rotation::Kind::None && !result.logFile && !eventsToFile &&
        !result.pcapFile)
        return optionError("--rotate needs a file to rotate (--log-file, --events FILE or --pcap)");
    // --events - satisfies this check: eventsFile is set, and quiet does not silence the JSON
    // Lines.
    if (result.quiet && !result.logFile && !result.eventsFile && !result.pcapFile)
        return optionError("--quiet without --log-file, --events or --pcap would record nothing");
    return result;
}

std::string recordUsageText() {
    return "Usage: korvex-record --port PORT [--port PORT]... [--log-file FILE] [--events FILE]\n"
           "                     [--pcap FILE] [--rotate hourly|daily|SIZE] [--report-gap MS]\n"
           "                     [--quiet]\n"
           "                     [--help] [--version]\n"
           "\n"
           "Records every report the interface boards on PORT send, without a window; listens\n"
           "only (never raises DTR, never sends). Files are appended to, never truncated.\n"
           "\n"
           "  --port PORT          a port to record; several --port record at once, numbered\n"
           "                       1, 2, ... in the order given\n"
           "  --log-file FILE      append each report and its explanation to FILE, in the\n"
           "                       capture-file form of korvex --log-file\n"
           "  --events FILE        append each report as one JSON object a line to FILE;\n"
           "                       - writes them to standard output instead of the human lines\n"
           "  --pcap FILE          append each report to FILE as pcapng (link type 300, MDB),\n"
           "                       with its explanation as the packet's comments\n"
           "  --rotate WHEN        start a new file every hour (hourly), every day (daily) or\n"
           "                       before it passes SIZE bytes (a number with K, M or G, e.g.\n"
           "                       64M); the name gets the date and time\n"
           "                       (capture-2026-12-22T14.log); a report is never split\n"
           "  --report-gap MS      quiet on the line that ends a report, 1 to 1000 (default 10,\n"
           "                       50 for rfc2217://)\n"
           "  --quiet              no human line per report on standard output\n"
           "  --help               show this help and exit\n"
           "  --version            show the version and exit\n"
           "\n"
           "PORT is a serial device path (/dev/ttyUSB0, /dev/serial/by-id/...), sim for the\n"
           "simulated board, or rfc2217://HOST:PORT for a serial port served over RFC 2217.\n"
           "A lost port is opened again every 2 s (up to every 30 s) until it is back; a file\n"
           "that cannot be written is tried again every 5 s, keeping up to 1 MiB a port in\n"
           "memory meanwhile. SIGHUP reopens the files under their names (for logrotate);\n"
           "SIGTERM and SIGINT write what was received, close the files and exit 0.\n"
           "Exit status: 0 stopped by a signal, 1 nothing can be recorded, 2 usage error.\n";
}

std::string recordVersionLine() {
    return std::string("korvex-record ") + kVersionNumber;
}

std::optional<int> finishRecordOptions(const ParseResult<RecordOptions>& options, std::ostream& out,
                                       std::ostream& err) {
    // The usage and version texts are built on each call, even when Run leaves them unprinted.
    return finishCommandAction(commandActionOf(options), "korvex-record", recordUsageText(),
                               recordVersionLine(), out, err);
}

} // namespace korvex::record
