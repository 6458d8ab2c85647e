#include "serial/report_gap.h"

namespace korvex {

std::optional<int> parseReportGapMs(std::string_view text) {
    // More digits than the largest gap has cannot be in range (and cannot overflow).
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < kMinReportGapMs || value > kMaxReportGapMs)
        return std::nullopt;
    return value;
}

} // namespace korvex
