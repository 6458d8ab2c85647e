#include "bus/error_line.h"
#include "bus/port_failure.h"

#include "tests/support/recording_sinks.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

struct ErrorLineCase {
    const char* name;
    std::int32_t number;
    std::string description;
    std::string expected;
};

void PrintTo(const ErrorLineCase& c, std::ostream* os) {
    *os << c.name;
}

class ErrorLineTest : public ::testing::TestWithParam<ErrorLineCase> {};

TEST_P(ErrorLineTest, FormatsPrefixTrimmedDescriptionAndNumber) {
    const auto& c = GetParam();
    EXPECT_EQ(errorLine("Communications Error, ", PortFailure(c.number, c.description)),
              c.expected);
}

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
    appendErrorLine(log, "P, ", PortFailure(2, "x"));
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
} // namespace korvex
