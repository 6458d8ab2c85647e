/*
 * Checks how a failure turns into one log line and how text is escaped before it is printed. Two
 * tables of cases each feed a parameterised test that compares one produced string with the
 * expected one, and a separate test covers a log that refuses the line. The cases share no state,
 * so a new one needs nothing beyond its own row in the table.
 */
#include "bus/error_line.h"
#include "bus/failure.h"
#include "bus/printable_text.h"

#include "tests/support/recording_sinks.h"

#include <gtest/gtest.h>

#include <cctype>

namespace korvex {
namespace {

struct ErrorLineCase {
    // Becomes the test name unchanged, so it may hold letters, digits and underscores but no
    // spaces.
    const char* name;
    std::int32_t number;
    std::string description;
    std::string expected;
};

// Found by googletest through the argument's namespace; a failing case is then reported by its
// name instead of a dump of the struct's bytes.
void PrintTo(const ErrorLineCase& c, std::ostream* os) {
    *os << c.name;
}

class ErrorLineTest : public ::testing::TestWithParam<ErrorLineCase> {};

TEST_P(ErrorLineTest, FormatsPrefixTrimmedDescriptionAndNumber) {
    const auto& c = GetParam();
    EXPECT_EQ(errorLine("Communications Error, ", Failure(c.number, c.description)),
              c.expected);
}

// An empty description and one of four spaces give the same shape: the first of the two spaces
// before the dash ends the prefix, the second begins the separator " - ". Trimming takes spaces
// and leaves tabs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLineTest,
    ::testing::Values(ErrorLineCase{"Plain", 8005, "Port already open",
                                    "Communications Error, Port already open - 8005"},
                      ErrorLineCase{"SpacesTrimmedBothEnds", 5, "   Input/output error  ",
                                    "Communications Error, Input/output error - 5"},
                      ErrorLineCase{"InnerWhiteSpaceKept", 7, "two  spaces\tand tab",
                                    "Communications Error, two  spaces\tand tab - 7"},
                      ErrorLineCase{"TabsAtEndsKept", 7, "\tx\t",
                                    "Communications Error, \tx\t - 7"},
                      ErrorLineCase{"NegativeKeepsSign", -2147467259, "Unspecified",
                                    "Communications Error, Unspecified - -2147467259"},
                      ErrorLineCase{"Zero", 0, "", "Communications Error,  - 0"},
                      ErrorLineCase{"OnlySpaces", 1, "    ", "Communications Error,  - 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppendErrorLine, DropsTheLineWhenTheLogRefusesIt) {
    test::RecordingLog log;
    log.failAppend(0, 1, "log full");
    // Has to return normally although the append fails, since an exception leaving it would fail
    // the test.
    appendErrorLine(log, "P, ", Failure(2, "x"));
    EXPECT_TRUE(log.lines.empty());
}

struct PrintableCase {
    const char* name;
    std::string text;
    std::string printed;
};

void PrintTo(const PrintableCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintableTextTest : public ::testing::TestWithParam<PrintableCase> {};

// Nothing that reaches a terminal can break its line or drive it: neither C0 nor C1 controls,
// raw (a Latin-1 terminal acts on 0x9B as CSI) or UTF-8 encoded; other UTF-8 stays readable.
TEST_P(PrintableTextTest, EscapesControlsKeepsText) {
    EXPECT_EQ(printableText(GetParam().text), GetParam().printed);
}

// Some literals are split because a hex escape swallows every hex digit after it: "\x9b2J" would
// read 9B2 as one value. In C4 80 the byte 80h belongs to a longer character and stays, while the
// 82h of the cut sequence E2 82 stands alone and is escaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableTextTest,
    ::testing::Values(PrintableCase{"plain", "/dev/ttyUSB0", "/dev/ttyUSB0"},
                      PrintableCase{"C0 and DEL", "a\nb\x1b[2J\x7f", "a\\x0Ab\\x1B[2J\\x7F"},
                      PrintableCase{"raw C1",
                                    "\x9b"
                                    "2J\x85\x9d\x80",
                                    "\\x9B"
                                    "2J\\x85\\x9D\\x80"},
                      PrintableCase{"UTF-8 C1",
                                    "a\xc2\x9b"
                                    "2J\xc2\x85",
                                    "a\\xC2\\x9B"
                                    "2J\\xC2\\x85"},
                      PrintableCase{"UTF-8 text kept", "caf\xc3\xa9 \xc4\x80 \xe2\x82\xac \xc2\xa0",
                                    "caf\xc3\xa9 \xc4\x80 \xe2\x82\xac \xc2\xa0"},
                      PrintableCase{"Latin-1 letters kept", "\xe9\xff", "\xe9\xff"},
                      PrintableCase{"cut sequence", "\xe2\x82", "\xe2\\x82"}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names allow no spaces or hyphens, so "C0 and DEL" becomes "C0_and_DEL". The cast is
        // needed because isalnum is undefined for negative values other than EOF.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
} // namespace korvex
