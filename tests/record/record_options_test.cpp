/*
 * Feeds argument lists to parseRecordOptions, hands the result to finishRecordOptions, and checks
 * the parsed values together with the exit status and the text written to each stream. The cases
 * are rows of one table, and each row becomes a test of its own. A row's action picks the checks:
 * a run must give no status and print nothing, help and version give 0 and write to the output
 * stream only, and an error gives 2 and writes its reason and the usage text to the error stream
 * only.
 */
#include "tools/korvex-record/record_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvex::record {
namespace {

// What a row expects: one of the actions, or an error.
enum class Action { Run, Help, Version, Error };
using Kind = Rotation::Kind;

// Rows fill these members by position, so a member added or moved in the middle shifts the values
// of the rows that reach past it. The defaults let a row stop early: OnePort gives only its name,
// arguments, action and ports, and so also states that everything else stays unset.
struct OptionsRow {
    const char* name;
    std::vector<std::string> arguments;
    Action action;
    // Compared as a whole, so the order on the command line counts as well as the parsed values.
    // From here to `humanLines` the members are checked for Run rows only; error rows fill them
    // just to reach `reasonPart`.
    std::vector<PortAddress> ports = {};
    std::optional<std::string> logFile = std::nullopt;
    std::optional<std::string> eventsFile = std::nullopt;
    // The kind, then the limit in bytes, which the hourly and daily rows leave at 0. Without
    // `--rotate` the parser must return a value equal to a default Rotation.
    Rotation rotation = {};
    // Stays empty when `--report-gap` is absent: the parser must report that nothing was given
    // rather than fill in a number. The 10 in the error rows is not compared with anything.
    std::optional<int> reportGapMs = std::nullopt;
    bool quiet = false;
    // Not simply the opposite of `quiet`: events sent to standard output with `--events -` also
    // turn the human lines off, even when `quiet` is false.
    bool humanLines = true;
    // A piece of the error text to look for, so a row pins the part that matters and not the full
    // wording. An empty one would match any reason, so each error row should give its own.
    const char* reasonPart = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionsRow. Without it a failing row would be shown as raw bytes instead of its name.
void PrintTo(const OptionsRow& row, std::ostream* out) {
    *out << row.name;
}

class RecordOptionsTest : public testing::TestWithParam<OptionsRow> {};

// Folds the two outcomes of parsing, a value or an error, into the single Action that a row names,
// so that one comparison covers both.
Action actionOf(const ParseResult<RecordOptions>& result) {
    // Has to come first, since a failed result holds no options to look into.
    if (!result)
        return Action::Error;
    switch (result->action) {
    case RecordOptions::Action::Run:
        return Action::Run;
    case RecordOptions::Action::Help:
        return Action::Help;
    case RecordOptions::Action::Version:
        return Action::Version;
    }
    return Action::Error;
}

TEST_P(RecordOptionsTest, ReadsTheArguments) {
    const OptionsRow& row = GetParam();
    const ParseResult<RecordOptions> result = parseRecordOptions(row.arguments);
    // Must be an ASSERT: the switch below goes by the row's action and then reads either the
    // options or the error, which is valid only once the result is known to be of that sort. The
    // message asks for the error only when there is one.
    ASSERT_EQ(actionOf(result), row.action) << (result ? "" : result.error());
    std::ostringstream out;
    std::ostringstream err;
    // An empty status means that the program should go on and record; a number is the exit status
    // to end with.
    const std::optional<int> status = finishRecordOptions(result, out, err);
    switch (row.action) {
    case Action::Run:
        EXPECT_EQ(result->ports, row.ports);
        EXPECT_EQ(result->logFile, row.logFile);
        EXPECT_EQ(result->eventsFile, row.eventsFile);
        EXPECT_EQ(result->rotation, row.rotation);
        EXPECT_EQ(result->reportGapMs, row.reportGapMs);
        EXPECT_EQ(result->quiet, row.quiet);
        EXPECT_EQ(result->humanLines(), row.humanLines);
        EXPECT_EQ(status, std::nullopt);
        // Joining the streams checks in one step that both are empty.
        EXPECT_EQ(out.str() + err.str(), "");
        break;
    case Action::Help:
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out.str(), recordUsageText());
        EXPECT_EQ(err.str(), "");
        break;
    case Action::Version:
        EXPECT_EQ(status, 0);
        // Written out in full, line end included, so a change of the program's version has to be
        // made here too.
        EXPECT_EQ(out.str(), "korvex-record 3.1.0.31\n");
        EXPECT_EQ(err.str(), "");
        break;
    case Action::Error: {
        const std::string& reason = result.error();
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(reason.find(row.reasonPart), std::string::npos) << reason;
        // The reason may quote what the user typed, and raw control characters would act on the
        // terminal. The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61
        // there, less than 0x20, and be taken for a control character.
        for (const char c : reason)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                << "a control character in the reason: " << reason;
        // The whole error output is compared, so nothing may stand before the program name,
        // between the reason and the usage text, or after it.
        EXPECT_EQ(err.str(), "korvex-record: " + reason + "\n" + recordUsageText());
        break;
    }
    }
}

// These two stay above the table, because objects in one source file are initialised from top to
// bottom and the rows copy them.
const PortAddress kUsb = DevicePort{"/dev/ttyUSB0"};
const PortAddress kById = DevicePort{"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"};

// Accepted rows come first, then the errors. Size units count in powers of 1024 in either case:
// 64m is 64 << 20 = 67108864, and 2G is 2 << 30 = 2147483648, one more than a signed 32-bit number
// holds, hence the `ull`. A bare number is bytes, so 5000 passes while 1000 is below the 1K
// minimum. The report gap is tested on both sides of its limits: 1 and 1000 pass, 0 and 1001 fail.
const OptionsRow kRows[] = {
    {"OnePort", {"--port", "/dev/ttyUSB0"}, Action::Run, {kUsb}},
    {"SeveralPortsInOrder",
     {"--port", "sim", "--port=rfc2217://[::1]:2217", "--port",
      "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
     Action::Run,
     {SimPort{}, NetworkPort{"::1", 2217}, kById}},
    {"EveryOption",
     {"--port", "/dev/ttyUSB0", "--log-file", "cap.log", "--events", "ev.jsonl", "--rotate",
      "hourly", "--report-gap", "25", "--quiet"},
     Action::Run,
     {kUsb},
     "cap.log",
     "ev.jsonl",
     {Kind::Hourly, 0},
     25,
     true,
     false},
    {"EqualsForms",
     {"--port=sim", "--log-file=cap.log", "--rotate=daily", "--report-gap=1000"},
     Action::Run,
     {SimPort{}},
     "cap.log",
     std::nullopt,
     {Kind::Daily, 0},
     1000},
    {"EventsToStdoutReplaceTheHumanLines",
     {"--port", "sim", "--events", "-"},
     Action::Run,
     {SimPort{}},
     std::nullopt,
     "-",
     {},
     std::nullopt,
     false,
     false},
    {"QuietWithEventsToStdout",
     {"--port", "sim", "--events", "-", "--quiet"},
     Action::Run,
     {SimPort{}},
     std::nullopt,
     "-",
     {},
     std::nullopt,
     true,
     false},
    {"RotateKilobytes",
     {"--port", "sim", "--log-file", "c", "--rotate", "1K"},
     Action::Run,
     {SimPort{}},
     "c",
     std::nullopt,
     {Kind::Size, 1024}},
    {"RotateMegabytesLowerCase",
     {"--port", "sim", "--log-file", "c", "--rotate", "64m"},
     Action::Run,
     {SimPort{}},
     "c",
     std::nullopt,
     {Kind::Size, 64ull << 20}},
    {"RotateGigabytes",
     {"--port", "sim", "--events", "e", "--rotate", "2G"},
     Action::Run,
     {SimPort{}},
     std::nullopt,
     "e",
     {Kind::Size, 2ull << 30}},
    {"RotateBytes",
     {"--port", "sim", "--log-file", "c", "--rotate", "5000"},
     Action::Run,
     {SimPort{}},
     "c",
     std::nullopt,
     {Kind::Size, 5000}},
    {"ReportGapLowest",
     {"--port", "sim", "--report-gap", "1"},
     Action::Run,
     {SimPort{}},
     std::nullopt,
     std::nullopt,
     {},
     1},
    {"Help", {"--help"}, Action::Help},
    {"HelpWithoutPortsAndWinsOverVersion", {"--version", "--help"}, Action::Help},
    {"Version", {"--version"}, Action::Version},

    {"NoArguments", {}, Action::Error, {}, {}, {}, {}, 10, false, true, "no --port"},
    {"NoPort", {"--log-file", "c"}, Action::Error, {}, {}, {}, {}, 10, false, true, "no --port"},
    {"PortTwice",
     {"--port", "sim", "--port", "sim"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--port sim given more than once"},
    {"NetworkPortTwiceWrittenAlike",
     {"--port", "rfc2217://[::1]:7", "--port=rfc2217://[::1]:7"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "given more than once"},
    {"MalformedPort",
     {"--port", "rfc2217://localhost:99999"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--port: "},
    {"UnknownScheme",
     {"--port", "tcp://127.0.0.1:1"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "unknown kind of port"},
    {"PortValueMissing",
     {"--port"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--port needs a value"},
    {"OptionInsteadOfValue",
     {"--port", "sim", "--log-file", "--quiet"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--log-file needs a value"},
    {"EmptyValue", {"--port", ""}, Action::Error, {}, {}, {}, {}, 10, false, true, "empty"},
    {"EmptyEqualsValue",
     {"--port", "sim", "--events="},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "empty"},
    {"LogFileTwice",
     {"--port", "sim", "--log-file", "a", "--log-file", "b"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--log-file given more than once"},
    {"CaptureToStdout",
     {"--port", "sim", "--log-file", "-"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "cannot be standard output"},
    {"SameFileTwice",
     {"--port", "sim", "--log-file", "x", "--events", "x"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "the same file 'x'"},
    {"RotateWord",
     {"--port", "sim", "--log-file", "c", "--rotate", "weekly"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "'weekly' is not hourly, daily or a size"},
    {"RotateUnit",
     {"--port", "sim", "--log-file", "c", "--rotate", "64T"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "is not hourly"},
    {"RotateNoNumber",
     {"--port", "sim", "--log-file", "c", "--rotate", "M"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "is not hourly"},
    {"RotateNegative",
     {"--port", "sim", "--log-file", "c", "--rotate=-5M"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "is not hourly"},
    {"RotateOverflow",
     {"--port", "sim", "--log-file", "c", "--rotate", "99999999999999999999G"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "is not hourly"},
    {"RotateTooSmall",
     {"--port", "sim", "--log-file", "c", "--rotate", "1000"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "smaller than 1K"},
    {"RotateWithoutFile",
     {"--port", "sim", "--rotate", "hourly"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--rotate needs a file"},
    {"RotateStdoutOnly",
     {"--port", "sim", "--events", "-", "--rotate", "daily"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--rotate needs a file"},
    {"ReportGapZero",
     {"--port", "sim", "--report-gap", "0"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--report-gap: '0' is not a number of ms from 1 to 1000"},
    {"ReportGapTooLong",
     {"--port", "sim", "--report-gap", "1001"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "from 1 to 1000"},
    {"ReportGapNotANumber",
     {"--port", "sim", "--report-gap", "10ms"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "'10ms'"},
    {"QuietWithNothingToRecord",
     {"--port", "sim", "--quiet"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "would record nothing"},
    {"QuietTwice",
     {"--port", "sim", "--quiet", "--quiet"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--quiet given more than once"},
    {"ValueOnAFlag",
     {"--port", "sim", "--quiet=yes"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "--quiet takes no value"},
    {"UnknownOption",
     {"--port", "sim", "--baud", "9600"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "unknown option '--baud'"},
    {"WindowOption",
     {"--port1", "sim"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "unknown option '--port1'"},
    {"ShortOption", {"-q"}, Action::Error, {}, {}, {}, {}, 10, false, true, "unknown option '-q'"},
    {"StrayArgument",
     {"--port", "sim", "capture.log"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "unexpected argument 'capture.log'"},
    {"ControlCharactersEscaped",
     {"--port", "sim", "--ro\x1b[2Jtate", "x"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "'--ro\\x1B[2Jtate'"},
    {"LineEndInValueEscaped",
     {"--port", "sim", "--log-file", "c", "--rotate", "1\nK"},
     Action::Error,
     {},
     {},
     {},
     {},
     10,
     false,
     true,
     "'1\\x0AK'"},
};

INSTANTIATE_TEST_SUITE_P(Table, RecordOptionsTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<OptionsRow>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name once, so row names follow that rule. The row OnePort runs
                             // as Table/RecordOptionsTest.ReadsTheArguments/OnePort, which can be
                             // given to the test filter.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace korvex::record
