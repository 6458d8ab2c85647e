/*
 * Feeds argument lists to the command line parser and checks the result as well as what the
 * program would print and return for it. Two tables drive the tests: one covers the program's own
 * options, the other the mix of those with Qt's standard options. In the first, each row goes
 * through parseCommandLine and then finishCommandLine, so a parse error is also followed to its
 * exit status and its text on the error stream. The second stops at the parsed result and checks
 * which words were set aside for Qt.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvex {
namespace {

/// What a row expects: one of the actions, or an error.
enum class Action { Run, Help, Version, Error };

// Folds a parse result into one value that a row can name. The failed case is tested first because
// a failed result has no command line to look into.
Action actionOf(const ParseResult<CommandLine>& result) {
    if (!result)
        return Action::Error;
    switch (result->action) {
    case CommandLine::Action::Run:
        return Action::Run;
    case CommandLine::Action::Help:
        return Action::Help;
    case CommandLine::Action::Version:
        return Action::Version;
    }
    // Reached only if the parsed action is none of the three named above. It then counts as an
    // error, so a new action without a case here fails its row.
    return Action::Error;
}

// The ports expected when a row names none. A row that sets one port must still spell out the
// default of the other, as Port1Device does with /dev/ttyS1.
const PortMap kDefaults{DevicePort{"/dev/ttyS0"}, DevicePort{"/dev/ttyS1"}};

// Rows fill this by position, so a row that sets a late field must also give the ones before it:
// EventsFile passes kDefaults, an empty log file and an empty reason to reach eventsFile. Add new
// fields at the end with a default, or existing rows shift.
struct CommandRow {
    const char* name;
    std::vector<std::string> arguments;
    Action action;
    PortMap ports = kDefaults;
    std::optional<std::string> logFile = std::nullopt;
    // Looked for anywhere in the error text, and only in Error rows. Left empty it matches every
    // error, so an Error row should give one.
    const char* reasonPart = "";
    std::optional<std::string> eventsFile = std::nullopt;
    std::optional<std::chrono::milliseconds> reportGap = std::nullopt;
    std::optional<std::string> pcapFile = std::nullopt;
};

// GoogleTest finds this by the type's namespace and prints the row's name in failures instead of
// its raw bytes.
void PrintTo(const CommandRow& row, std::ostream* out) {
    *out << row.name;
}

class CommandLineTest : public testing::TestWithParam<CommandRow> {};

TEST_P(CommandLineTest, ReadsTheArguments) {
    const CommandRow& row = GetParam();
    const ParseResult<CommandLine> result = parseCommandLine(row.arguments);
    // Must be fatal: the Run case reads through the result, which is valid only if the parse
    // succeeded. The error text is likewise read only when there is no value.
    ASSERT_EQ(actionOf(result), row.action) << (result ? "" : result.error());
    std::ostringstream out;
    std::ostringstream err;
    // No status means that the program goes on to start. A number is the exit status, with the
    // text to print already in the two streams.
    const std::optional<int> status = finishCommandLine(result, out, err);
    switch (row.action) {
    case Action::Run:
        EXPECT_EQ(result->ports, row.ports);
        EXPECT_EQ(result->logFile, row.logFile);
        EXPECT_EQ(result->eventsFile, row.eventsFile);
        EXPECT_EQ(result->pcapFile, row.pcapFile);
        EXPECT_EQ(result->reportGap, row.reportGap);
        EXPECT_EQ(status, std::nullopt);
        // Joining the streams checks in one step that a normal start prints nothing on either.
        EXPECT_EQ(out.str() + err.str(), "");
        break;
    case Action::Help:
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out.str(), usageText());
        // Help that was asked for goes to standard output with status 0. The same usage text after
        // an error goes to the error stream with status 2.
        EXPECT_EQ(err.str(), "");
        break;
    case Action::Version:
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out.str(), "korvex " KORVEX_PROJECT_VERSION "\n");
        EXPECT_EQ(err.str(), "");
        break;
    case Action::Error: {
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(result.error().find(row.reasonPart), std::string::npos) << result.error();
        EXPECT_EQ(result.error().find('\n'), std::string::npos) << "one line";
        // The whole error output is pinned: program name, the one-line reason, then the usage
        // text.
        EXPECT_EQ(err.str(), "korvex: " + result.error() + "\n" + usageText());
        break;
    }
    }
}

// The rows pin the edges between accepted and refused. A report gap of 1 or 1000 passes, while 0,
// 1001, "10ms" and "+5" fail. A word starting with two dashes is not taken as a value, so
// "--log-file --help" lacks one. Help wins over version, but an error wins over help. Control
// characters in a reason are written as escapes: a carriage return becomes \x0D and a line feed
// \x0A, which keeps the reason on one line.
const CommandRow kCommandRows[] = {
    {"NoArguments", {}, Action::Run},
    {"Port1Device",
     {"--port1", "/dev/ttyUSB0"},
     Action::Run,
     PortMap{DevicePort{"/dev/ttyUSB0"}, DevicePort{"/dev/ttyS1"}}},
    {"BothPorts",
     {"--port2", "rfc2217://[::1]:2217", "--port1", "sim"},
     Action::Run,
     PortMap{SimPort{}, NetworkPort{"::1", 2217}}},
    {"EqualsForm",
     {"--port2=sim", "--log-file=/tmp/k.log"},
     Action::Run,
     PortMap{DevicePort{"/dev/ttyS0"}, SimPort{}},
     "/tmp/k.log"},
    {"LogFile", {"--log-file", "capture.txt"}, Action::Run, kDefaults, "capture.txt"},
    {"EventsFile",
     {"--events", "events.jsonl"},
     Action::Run,
     kDefaults,
     std::nullopt,
     "",
     "events.jsonl"},
    {"EventsAndLogFileTogether",
     {"--events=/tmp/e.jsonl", "--log-file", "/tmp/k.log"},
     Action::Run,
     kDefaults,
     "/tmp/k.log",
     "",
     "/tmp/e.jsonl"},
    {"EventsWithoutValue",
     {"--events", "--port1", "sim"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--events needs a value"},
    {"EventsEmpty", {"--events="}, Action::Error, kDefaults, std::nullopt, "empty"},
    {"EventsTwice",
     {"--events", "a", "--events", "b"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--events given more than once"},
    {"PcapFile",
     {"--pcap", "traffic.pcapng", "--port1", "sim:field.pcapng"},
     Action::Run,
     PortMap{SimPort{"field.pcapng"}, DevicePort{"/dev/ttyS1"}},
     std::nullopt,
     "",
     std::nullopt,
     std::nullopt,
     "traffic.pcapng"},
    {"PcapTwice",
     {"--pcap=a", "--pcap", "b"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--pcap given more than once"},
    {"Help", {"--help"}, Action::Help},
    {"Version", {"--version"}, Action::Version},
    {"HelpWinsOverVersion", {"--version", "--port1", "sim", "--help"}, Action::Help},
    {"UnknownOption", {"--baud", "9600"}, Action::Error, kDefaults, std::nullopt, "'--baud'"},
    {"UnknownEqualsOption", {"--speed=9600"}, Action::Error, kDefaults, std::nullopt, "'--speed'"},
    {"ShortOption", {"-h"}, Action::Error, kDefaults, std::nullopt, "unknown option '-h'"},
    {"StrayArgument",
     {"/dev/ttyUSB0"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "unexpected argument '/dev/ttyUSB0'"},
    {"MissingValueAtEnd",
     {"--port1"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--port1 needs a value"},
    {"OptionInsteadOfValue",
     {"--log-file", "--help"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--log-file needs a value"},
    {"EmptyValue", {"--port2", ""}, Action::Error, kDefaults, std::nullopt, "empty"},
    {"EmptyEqualsValue", {"--log-file="}, Action::Error, kDefaults, std::nullopt, "empty"},
    {"ValueOnAFlag", {"--version=2"}, Action::Error, kDefaults, std::nullopt, "takes no value"},
    {"MalformedNetworkPort",
     {"--port1", "rfc2217://localhost:99999"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--port1: "},
    {"UnknownScheme",
     {"--port2", "tcp://127.0.0.1:1"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--port2: "},
    {"RepeatedPort",
     {"--port1", "sim", "--port1", "sim"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--port1 given more than once"},
    {"RepeatedFlag",
     {"--help", "--help"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--help given more than once"},
    {"ControlCharactersInAnArgument",
     {"-\r\x1b[2J\nx\x7f"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "unknown option '-\\x0D\\x1B[2J\\x0Ax\\x7F'"},
    {"ControlCharactersInAPort",
     {"--port1", "tcp://a\nb"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "'tcp://a\\x0Ab'"},
    {"ErrorBeatsHelp", {"--help", "--bogus"}, Action::Error, kDefaults, std::nullopt, "'--bogus'"},
    {"ReportGap",
     {"--report-gap", "25"},
     Action::Run,
     kDefaults,
     std::nullopt,
     "",
     std::nullopt,
     std::chrono::milliseconds(25)},
    {"ReportGapSmallest",
     {"--report-gap=1"},
     Action::Run,
     kDefaults,
     std::nullopt,
     "",
     std::nullopt,
     std::chrono::milliseconds(1)},
    {"ReportGapLargest",
     {"--report-gap=1000"},
     Action::Run,
     kDefaults,
     std::nullopt,
     "",
     std::nullopt,
     std::chrono::milliseconds(1000)},
    {"ReportGapZero",
     {"--report-gap", "0"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--report-gap: '0' is not a whole number of milliseconds from 1 to 1000"},
    {"ReportGapTooLarge", {"--report-gap=1001"}, Action::Error, kDefaults, std::nullopt, "'1001'"},
    {"ReportGapWithUnit", {"--report-gap=10ms"}, Action::Error, kDefaults, std::nullopt, "'10ms'"},
    {"ReportGapSigned", {"--report-gap=+5"}, Action::Error, kDefaults, std::nullopt, "'+5'"},
    {"ReportGapMissing",
     {"--report-gap"},
     Action::Error,
     kDefaults,
     std::nullopt,
     "--report-gap needs a value"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTest, testing::ValuesIn(kCommandRows),
                         [](const testing::TestParamInfo<CommandRow>& info) {
                             // The row's name becomes the end of the test's name, so it must be
                             // unique in the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Checks the defaults through their printed text, apart from the kDefaults constant that the rows
// compare with. It also shows that no log file and no report gap are set unless asked for.
TEST(CommandLineDefaultsTest, PortsDefaultToTheFirstTwoSerialPorts) {
    const ParseResult<CommandLine> result = parseCommandLine({});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(portAddressText(result->ports.port1), "/dev/ttyS0");
    EXPECT_EQ(portAddressText(result->ports.port2), "/dev/ttyS1");
    EXPECT_FALSE(result->logFile);
    EXPECT_FALSE(result->reportGap);
}

/// Qt's standard options among korvex's own: what goes to Qt, and what korvex reads.
struct QtOptionRow {
    const char* name;
    std::vector<std::string> arguments;
    /// Empty: the line is an error whose reason holds `reasonPart`.
    std::optional<std::vector<std::string>> qtOptions;
    // Shows that the program's own options are still read when Qt's stand before, between or after
    // them.
    std::optional<std::string> logFile = std::nullopt;
    const char* reasonPart = "";
};

void PrintTo(const QtOptionRow& row, std::ostream* out) {
    *out << row.name;
}

// A fixture of its own, since a parameterised fixture carries one row type.
class QtOptionsTest : public testing::TestWithParam<QtOptionRow> {};

TEST_P(QtOptionsTest, GoToQtAndTheRestToKorvex) {
    const QtOptionRow& row = GetParam();
    const ParseResult<CommandLine> result = parseCommandLine(row.arguments);
    // An absent list marks an error row, while an empty one expects success with nothing for Qt.
    // The return is needed because the checks below read both the list and the result.
    if (!row.qtOptions) {
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find(row.reasonPart), std::string::npos) << result.error();
        return;
    }
    ASSERT_TRUE(result) << result.error();
    // Order and spelling must both survive: "--style=fusion" stays one word with its two dashes,
    // and "-style", "fusion" stay two.
    EXPECT_EQ(result->qtOptions, *row.qtOptions);
    EXPECT_EQ(result->logFile, row.logFile);
}

using Words = std::vector<std::string>;

// In the row for -qwindowtitle the first "--log-file" is the title, because Qt takes the next word
// whatever it looks like, and only the second one names k.log. The other way round, "-reverse"
// after --log-file is the file's name and Qt gets nothing. A form with an equals sign passes for
// -stylesheet but is refused for -platform.
const QtOptionRow kQtOptionRows[] = {
    {"AmongOwnOptions",
     {"-style", "fusion", "--log-file", "k.log", "-reverse"},
     Words{"-style", "fusion", "-reverse"},
     "k.log"},
    {"TwoDashesAndEquals",
     {"--style=fusion", "--platform", "offscreen", "-stylesheet=a.qss"},
     Words{"--style=fusion", "--platform", "offscreen", "-stylesheet=a.qss"}},
    {"X11Options",
     {"-display", ":1", "-geometry", "800x600+0+0", "-title", "bench", "-nograb"},
     Words{"-display", ":1", "-geometry", "800x600+0+0", "-title", "bench", "-nograb"}},
    {"ValueOfAnOwnOptionStaysWithIt", {"--log-file", "-reverse"}, Words{}, "-reverse"},
    {"QtValueIsTheNextWordAsQtTakesIt",
     {"-qwindowtitle", "--log-file", "--log-file", "k.log"},
     Words{"-qwindowtitle", "--log-file"},
     "k.log"},
    {"QtValueMissingAtTheEnd",
     {"--port1", "sim", "-platform"},
     std::nullopt,
     std::nullopt,
     "-platform needs a value"},
    {"EqualsWhereQtTakesNone",
     {"-platform=offscreen"},
     std::nullopt,
     std::nullopt,
     "unknown option '-platform'"},
    {"NotAQtOption", {"-styles", "fusion"}, std::nullopt, std::nullopt, "unknown option '-styles'"},
};

// Each table may use the prefix Rows because the fixture's name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Rows, QtOptionsTest, testing::ValuesIn(kQtOptionRows),
                         [](const testing::TestParamInfo<QtOptionRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace korvex
