#pragma once

#include "serial/report_framer.h"

#include <optional>
#include <string_view>

namespace korvex {

/// The report gap as the command lines take it, in whole milliseconds.
inline constexpr int kMinReportGapMs = static_cast<int>(ReportFramer::kMinGap.count());
inline constexpr int kMaxReportGapMs = static_cast<int>(ReportFramer::kMaxGap.count());

/// The gap written in plain digits (no sign, no unit) from kMinReportGapMs to
/// kMaxReportGapMs; nothing otherwise.
std::optional<int> parseReportGapMs(std::string_view text);

} // namespace korvex
