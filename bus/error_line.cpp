#include "error_line.h"

#include "event_log.h"

namespace korvex {

namespace {

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

std::string errorLine(std::string_view prefix, const PortFailure& failure) {
    std::string line(prefix);
    line += trimSpaces(failure.description());
    line += " - ";
    line += std::to_string(failure.number());
    return line;
}

void appendErrorLine(EventLog& log, std::string_view prefix, const PortFailure& failure) noexcept {
    try {
        log.append(errorLine(prefix, failure));
    } catch (const PortFailure&) {
        // The log itself is what failed; nothing else can record it.
    }
}

} // namespace korvex
