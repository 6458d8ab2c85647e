#include "report_explainer.h"

namespace korvex {

std::optional<std::vector<std::uint8_t>> parseReportHex(std::string_view) {
    return std::nullopt;
}

ReportExplanation explainReport(std::string_view, const ValueTables&) {
    return {};
}

} // namespace korvex
