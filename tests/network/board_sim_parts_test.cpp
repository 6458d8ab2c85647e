/*
 * Checks the two text parsers of korvex-board-sim by direct calls, with no simulator process and
 * no socket. A row in each table pairs an input text with the result it must give, and a row with
 * nothing expected means that the parser must refuse. The refusals differ: parseScenario throws
 * std::invalid_argument, parseListenAddress returns an empty optional. Row names become part of
 * the GoogleTest names, so within a table they must be unique and hold only letters, digits and
 * underscores.
 */
#include "tools/korvex-board-sim/listen_address.h"
#include "tools/korvex-board-sim/scenario_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

struct ScenarioRow {
    const char* name;
    std::string text;
    std::vector<ScenarioStep> expected; // empty: the text is refused
};

void PrintTo(const ScenarioRow& row, std::ostream* os) {
    *os << row.name;
}

class ScenarioTable : public ::testing::TestWithParam<ScenarioRow> {};

TEST_P(ScenarioTable, ReadsReportsAndPausesOrRefuses) {
    const ScenarioRow& row = GetParam();
    // An empty list doubles as the mark for refusal, so a row cannot ask for a text that parses to
    // no steps.
    if (row.expected.empty()) {
        EXPECT_THROW(parseScenario(row.text), std::invalid_argument);
        return;
    }
    const auto steps = parseScenario(row.text);
    // Stops here on a different count, since the loop indexes row.expected by the steps that were
    // read.
    ASSERT_EQ(steps.size(), row.expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].report, row.expected[i].report) << i;
        EXPECT_EQ(steps[i].pause, row.expected[i].pause) << i;
    }
}

// The s suffix matters where a text holds a zero byte: without it the string would end there. A
// pause line sets the wait for the report below it, across a blank line too, so pause 500 goes
// with 30 03.
INSTANTIATE_TEST_SUITE_P(
    Files, ScenarioTable,
    ::testing::Values(ScenarioRow{"ReportsWithDefaultPause",
                                  "08 50 00\n30 80 09",
                                  {{kDefaultPause, "08 50 00"}, {kDefaultPause, "30 80 09"}}},
                      ScenarioRow{"PauseAppliesToTheReportBelow",
                                  "# coins\npause 0\n08 50 00\npause 500\n\n30 03\n",
                                  {{milliseconds(0), "08 50 00"}, {milliseconds(500), "30 03"}}},
                      ScenarioRow{"CrLfLineEndsAndRawBytesKept",
                                  "30 \xff 09\r\n\x01\x00 x\r\n"s,
                                  {{kDefaultPause, "30 \xff 09"}, {kDefaultPause, "\x01\x00 x"s}}},
                      ScenarioRow{
                          "SpacesInAReportKept", "  08 0A  \n", {{kDefaultPause, "  08 0A  "}}},
                      ScenarioRow{"PauseWithNoReportBelow", "08 50 00\npause 100\n", {}},
                      ScenarioRow{"PauseNotANumber", "pause soon\n08 50 00\n", {}},
                      ScenarioRow{"PauseNegative", "pause -5\n08 50 00\n", {}},
                      ScenarioRow{"PauseTooLong", "pause 600001\n08 50 00\n", {}},
                      ScenarioRow{"PauseWithTrailingText", "pause 10ms\n08 50 00\n", {}},
                      ScenarioRow{"OnlyComments", "# nothing\n\n", {}},
                      ScenarioRow{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ListenRow {
    const char* name;
    std::string text;
    std::optional<ListenAddress> expected;
};

void PrintTo(const ListenRow& row, std::ostream* os) {
    *os << row.name;
}

class ListenTable : public ::testing::TestWithParam<ListenRow> {};

TEST_P(ListenTable, ReadsHostAndPortOrRefuses) {
    const ListenRow& row = GetParam();
    const auto address = parseListenAddress(row.text);
    // Once both sides agree on having a value, a parsed address also proves that row.expected may
    // be dereferenced below.
    ASSERT_EQ(address.has_value(), row.expected.has_value());
    if (address) {
        EXPECT_EQ(address->host, row.expected->host);
        EXPECT_EQ(address->port, row.expected->port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ListenTable,
    ::testing::Values(ListenRow{"Ipv4AndPort", "127.0.0.1:3333", ListenAddress{"127.0.0.1", 3333}},
                      ListenRow{"PortOnly", "3333", ListenAddress{"127.0.0.1", 3333}},
                      ListenRow{"PortZeroPicksOne", "127.0.0.1:0", ListenAddress{"127.0.0.1", 0}},
                      ListenRow{"BracketedIpv6", "[::1]:2217", ListenAddress{"::1", 2217}},
                      ListenRow{"Ipv6WithoutBrackets", "::1:2217", std::nullopt},
                      ListenRow{"EmptyHost", ":2217", std::nullopt},
                      ListenRow{"PortTooLarge", "127.0.0.1:65536", std::nullopt},
                      ListenRow{"PortMissing", "127.0.0.1:", std::nullopt},
                      ListenRow{"PortNotANumber", "127.0.0.1:http", std::nullopt},
                      ListenRow{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
