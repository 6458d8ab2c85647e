#include "app/command_line.h"

#include "bus/printable_text.h"

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace korvex {

namespace {

enum class Option { Port1, Port2, LogFile, Events, ReportGap, Help, Version };

struct OptionRow {
    std::string_view name;
    Option option;
    bool takesValue;
};

constexpr std::array<OptionRow, 7> kOptions{{
    {"--port1", Option::Port1, true},
    {"--port2", Option::Port2, true},
    {"--log-file", Option::LogFile, true},
    {"--events", Option::Events, true},
    {"--report-gap", Option::ReportGap, true},
    {"--help", Option::Help, false},
    {"--version", Option::Version, false},
}};

const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : kOptions)
        if (row.name == name)
            return &row;
    return nullptr;
}

/// A whole number of milliseconds within the report gap's range, written in plain digits.
std::optional<int> parseReportGap(std::string_view text) {
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < kMinReportGapMs || value > kMaxReportGapMs)
        return std::nullopt;
    return value;
}

// The reason quotes what was typed, control characters and all.
ParseError error(std::string_view message) {
    return ParseError{printableText(message)};
}

} // namespace

ParseResult<CommandLine> parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    std::array<bool, kOptions.size()> seen{};
    bool help = false;
    bool version = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const OptionRow* row = argument.starts_with("--") ? findOption(name) : nullptr;
        if (!row) {
            if (argument.starts_with("-"))
                return error("unknown option '" + name + "'");
            return error("unexpected argument '" + argument + "'");
        }
        const auto index = static_cast<std::size_t>(row - kOptions.data());
        if (seen[index])
            return error(std::string(row->name) + " given more than once");
        seen[index] = true;

        std::string value;
        if (!row->takesValue) {
            if (equals != std::string::npos)
                return error(std::string(row->name) + " takes no value");
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
            value = arguments[++i];
        } else {
            return error(std::string(row->name) + " needs a value");
        }
        if (row->takesValue && value.empty())
            return error(std::string(row->name) + " needs a value, not an empty one");

        switch (row->option) {
        case Option::Port1:
        case Option::Port2: {
            ParseResult<PortAddress> parsed = parsePortAddress(value);
            if (!parsed)
                return error(std::string(row->name) + ": " + parsed.error());
            (row->option == Option::Port1 ? result.ports.port1 : result.ports.port2) =
                std::move(*parsed);
            break;
        }
        case Option::LogFile:
            result.logFile = value;
            break;
        case Option::Events:
            result.eventsFile = value;
            break;
        case Option::ReportGap: {
            const std::optional<int> gap = parseReportGap(value);
            if (!gap)
                return error(
                    "--report-gap: '" + value + "' is not a whole number of milliseconds from " +
                    std::to_string(kMinReportGapMs) + " to " + std::to_string(kMaxReportGapMs));
            result.reportGap = std::chrono::milliseconds(*gap);
            break;
        }
        case Option::Help:
            help = true;
            break;
        case Option::Version:
            version = true;
            break;
        }
    }
    if (help)
        result.action = CommandLine::Action::Help;
    else if (version)
        result.action = CommandLine::Action::Version;
    return result;
}

std::string usageText() {
    return "Usage: korvex [--port1 PORT] [--port2 PORT] [--log-file FILE] [--events FILE]\n"
           "              [--report-gap MS] [--help] [--version]\n"
           "\n"
           "  --port1 PORT      the port of Comm 1 (default /dev/ttyS0)\n"
           "  --port2 PORT      the port of Comm 2 (default /dev/ttyS1)\n"
           "  --log-file FILE   append every event-log line to FILE\n"
           "  --events FILE     append every report received and frame sent to FILE, one JSON\n"
           "                    object a line\n"
           "  --report-gap MS   a report is complete once the line has been quiet for MS\n"
           "                    milliseconds, 1 to 1000 (default 10); raise it for adapters\n"
           "                    or networks that hold characters back, lower it when reports\n"
           "                    come closer together than the gap (they would be merged)\n"
           "  --help            show this help and exit\n"
           "  --version         show the version and exit\n"
           "\n"
           "PORT is a serial device path (/dev/ttyUSB0, /dev/serial/by-id/...), sim for the\n"
           "simulated board, or rfc2217://HOST:PORT for a serial port served over RFC 2217\n"
           "(HOST a host name, an IPv4 address or [an IPv6 address]).\n";
}

std::optional<int> finishCommandLine(const ParseResult<CommandLine>& commandLine, std::ostream& out,
                                     std::ostream& err) {
    if (!commandLine) {
        err << "korvex: " << commandLine.error() << '\n' << usageText();
        return 2;
    }
    switch (commandLine->action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::Help:
        out << usageText();
        return 0;
    case CommandLine::Action::Version:
        out << kVersionLine << '\n';
        return 0;
    }
    return 2;
}

} // namespace korvex
