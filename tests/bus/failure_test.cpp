/*
 * Checks that a failure built from an errno value keeps the number and describes it with the
 * system's own text, followed by the detail if there is one.
 */
#include "bus/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace korvex {
namespace {

struct SystemFailureRow {
    const char* name;
    int errnoValue;
    const char* detail;
    std::string description; // what follows the strerror text
};

void PrintTo(const SystemFailureRow& row, std::ostream* out) {
    *out << row.name;
}

class SystemFailureTest : public testing::TestWithParam<SystemFailureRow> {};

TEST_P(SystemFailureTest, CarriesErrnoAndItsStrerrorText) {
    const SystemFailureRow& row = GetParam();
    const Failure failure = systemFailure(row.errnoValue, row.detail);
    EXPECT_EQ(failure.number(), row.errnoValue);
    // The expected text is asked of strerror at run time, so the test doesn't depend on the
    // platform's wording.
    EXPECT_EQ(failure.description(), std::strerror(row.errnoValue) + row.description);
    EXPECT_STREQ(failure.what(), failure.description().c_str());
}

// An empty detail adds no ": " either. The number 9999 still has to give whatever text strerror
// returns for it.
INSTANTIATE_TEST_SUITE_P(
    Rows, SystemFailureTest,
    testing::Values(SystemFailureRow{"NoDetail", ENOENT, "", ""},
                    SystemFailureRow{"WithDetail", EACCES, "/dev/ttyUSB0", ": /dev/ttyUSB0"},
                    SystemFailureRow{"FileTooLarge", EFBIG, "", ""},
                    SystemFailureRow{"NumberTheSystemDoesNotKnow", 9999, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
