/*
 * Checks that a memo placed before the report explainer gives the same answers as the explainer
 * itself. One test sends a long mixed sequence of reports through a single memo and compares each
 * answer with a fresh explanation. The other changes the value tables and calls forget() in
 * between, since a remembered answer was made with the earlier tables.
 */
#include "bus/explanation_memo.h"
#include "bus/hex_digits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

// Distinct reports of both devices, more than the memo holds: coin deposits with their tube
// counts, validator bills, changer and validator statuses.
std::vector<std::string> distinctReports() {
    std::vector<std::string> reports;
    // The remainder of i by 3 picks the kind of report and the last byte is i itself, which keeps
    // reports apart while i is below 256. For example, i = 4 gives "08 05 04" and i = 5 gives "30
    // 85 05".
    for (unsigned i = 0; i < 2 * ExplanationMemo::kEntries + 5; ++i) {
        std::string report = i % 3 == 2 ? "30 " : "08 ";
        appendHexByte(report, static_cast<unsigned char>(i % 3 == 0   ? 0x40 + i % 16
                                                         : i % 3 == 1 ? 0x01 + i % 12
                                                                      : 0x80 + i % 16));
        report += ' ';
        appendHexByte(report, static_cast<unsigned char>(i));
        reports.push_back(report);
    }
    return reports;
}

void expectSame(const ReportExplanation& got, const ReportExplanation& want,
                const std::string& report) {
    EXPECT_EQ(got.summary, want.summary) << report;
    EXPECT_EQ(got.items, want.items) << report;
    EXPECT_EQ(got.device, want.device) << report;
    EXPECT_EQ(got.busReport, want.busReport) << report;
    EXPECT_EQ(got.pollReply, want.pollReply) << report;
    EXPECT_EQ(got.possiblyOtherReply, want.possiblyOtherReply) << report;
    // Compares the presence of setup values, not their contents.
    EXPECT_EQ(got.setupValues.has_value(), want.setupValues.has_value()) << report;
}

// Whatever order the reports come in, remembered, newly taken or pushed out and explained
// again, every answer is the explainer's own for that report.
TEST(ExplanationMemoTest, EveryAnswerIsTheExplainersOwnInAnyOrder) {
    const ValueTables values = ValueTables::assumed();
    const std::vector<std::string> reports = distinctReports();
    std::vector<std::size_t> order;
    // Rounds 0 and 2 cycle through the first 4 and 6 reports, so the same ones return soon. Round
    // 1 strides by 7 through the whole list, bringing in more reports than the memo can keep.
    for (std::size_t round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < reports.size(); ++i)
            order.push_back(round == 1 ? (i * 7) % reports.size() : i % (round + 4));
    ExplanationMemo memo;
    for (const std::size_t index : order) {
        const std::string& report = reports[index];
        expectSame(memo.explain(report, values), explainReport(report, values), report);
    }
}

TEST(ExplanationMemoTest, AfterForgettingAReportIsExplainedWithTheTablesGiven) {
    const ValueTables assumed = ValueTables::assumed();
    ValueTables other = assumed;
    // Coin type 2 becomes 50 with 2 decimals and is not assumed, hence "0.50" below without the
    // word "assumed".
    other.coins.values[2] = TypeValue{TypeValue::Kind::Money, {50, 2}, false};
    ExplanationMemo memo;
    const std::string report = "08 52 06";
    ASSERT_EQ(describeValue(*memo.explain(report, assumed).items.at(0).value), "0.25, assumed");
    memo.forget();
    expectSame(memo.explain(report, other), explainReport(report, other), report);
    EXPECT_EQ(describeValue(*memo.explain(report, other).items.at(0).value), "0.50");
}

} // namespace
} // namespace korvex
