/*
 * Turns the argument list into a CommandLine in two passes: splitQtOptions first takes out Qt's
 * words, then a LongOptionReader walks what is left and a switch stores each value. The first
 * error ends the parse, and the caller gets its reason instead of a partly filled result. The
 * action is settled only after the last word has been read. finishCommandLine then prints what an
 * error, help or version calls for, or lets the program go on.
 */
#include "app/command_line.h"

#include "app/qt_options.h"
#include "bus/long_options.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

namespace {

// In the order of kOptions.
enum class Option { Port1, Port2, LogFile, Events, Pcap, ReportGap, Help, Version };

// A word's index in this table is cast straight to Option, so both lists must change together:
// --report-gap is entry 5 and Option::ReportGap is 5. The flag says whether the option takes a
// value.
constexpr std::array<LongOption, 8> kOptions{{
    {"--port1", true},
    {"--port2", true},
    {"--log-file", true},
    {"--events", true},
    {"--pcap", true},
    {"--report-gap", true},
    {"--help", false},
    {"--version", false},
}};

} // namespace

ParseResult<CommandLine> parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    // Qt's options go first because the reader knows only kOptions and would refuse -style. The
    // table is passed along so that own values stay put: in "--log-file -style" the second word is
    // the file name, not a Qt option.
    ParseResult<QtOptionSplit> split = splitQtOptions(arguments, kOptions);
    if (!split)
        return ParseError{split.error()};
    result.qtOptions = std::move(split->qt);
    LongOptionReader reader(split->own, kOptions);
    // Only noted while reading, so a later mistake still counts: "--help --report-gap 0" is an
    // error and shows no help as its result.
    bool help = false;
    bool version = false;

    while (!reader.atEnd()) {
        ParseResult<OptionWord> word = reader.next();
        if (!word)
            return ParseError{word.error()};
        // Taken from the table, so a message names the option without its value, even for a word
        // like --port1=sim.
        const std::string_view name = kOptions[word->index].name;
        const std::string& value = word->value;
        const auto option = static_cast<Option>(word->index);
        switch (option) {
        case Option::Port1:
        // Both ports are parsed alike; the option picks the field to fill, and the name put before
        // the parser's reason tells the user which port was wrong.
        case Option::Port2: {
            ParseResult<PortAddress> parsed = parsePortAddress(value);
            if (!parsed)
                return optionError(std::string(name) + ": " + parsed.error());
            (option == Option::Port1 ? result.ports.port1 : result.ports.port2) =
                std::move(*parsed);
            break;
        }
        case Option::LogFile:
            result.logFile = value;
            break;
        case Option::Events:
            result.eventsFile = value;
            break;
        case Option::Pcap:
            result.pcapFile = value;
            break;
        case Option::ReportGap: {
            // Text that is no whole number and a number out of range both come back empty, so one
            // message covers "abc" and 1001 alike, with the limits taken from the constants.
            const std::optional<int> gap = parseReportGapMs(value);
            if (!gap)
                return optionError(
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

// Written by hand, apart from kOptions and the gap constants: a new option, a changed default or
// another range has to be entered here too.
std::string usageText() {
    return "Usage: korvex [--port1 PORT] [--port2 PORT] [--log-file FILE] [--events FILE]\n"
           "              [--pcap FILE] [--report-gap MS] [--help] [--version]\n"
           "\n"
           "  --port1 PORT      the port of Comm 1 (default /dev/ttyS0)\n"
           "  --port2 PORT      the port of Comm 2 (default /dev/ttyS1)\n"
           "  --log-file FILE   append every event-log line to FILE\n"
           "  --events FILE     append every report received and frame sent to FILE, one JSON\n"
           "                    object a line\n"
           "  --pcap FILE       append every report received and frame sent to FILE as\n"
           "                    pcapng (link type 300, MDB), for Wireshark and tshark\n"
           "  --report-gap MS   a report is complete once the line has been quiet for MS\n"
           "                    milliseconds, 1 to 1000 (default 10, 50 for rfc2217://);\n"
           "                    raise it for adapters or networks that hold characters back,\n"
           "                    lower it when reports come closer together than the gap\n"
           "                    (they would be merged)\n"
           "  --help            show this help and exit\n"
           "  --version         show the version and exit\n"
           "\n"
           "PORT is a serial device path (/dev/ttyUSB0, /dev/serial/by-id/...), sim for the\n"
           "simulated board, or rfc2217://HOST:PORT for a serial port served over RFC 2217\n"
           "(HOST a host name, an IPv4 address or [an IPv6 address]).\n"
           "\n"
           "Qt's standard options are passed to Qt: -platform NAME, -platformpluginpath DIR,\n"
           "-platformtheme NAME, -plugin NAME, -style STYLE, -stylesheet FILE, -reverse,\n"
           "-widgetcount, -session ID, -qwindowgeometry WxH+X+Y, -qwindowicon FILE,\n"
           "-qwindowtitle TITLE, and on X11 -display DISPLAY, -geometry WxH+X+Y, -title TITLE,\n"
           "-name NAME, -icon FILE, -visual TrueColor, -nograb and -dograb.\n";
}

std::optional<int> finishCommandLine(const ParseResult<CommandLine>& commandLine, std::ostream& out,
                                     std::ostream& err) {
    // Works on the parse result alone and needs no QApplication, which lets main call it before
    // one exists.
    return finishCommandAction(commandActionOf(commandLine), "korvex", usageText(), kVersionLine,
                               out, err);
}

} // namespace korvex
