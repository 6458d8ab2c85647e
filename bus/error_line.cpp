#include "bus/error_line.h"

#include "bus/event_log.h"
#include "bus/trim_spaces.h"

namespace korvex {

std::string errorLine(std::string_view prefix, const Failure& failure) {
    std::string line(prefix);
    line += trimSpaces(failure.description());
    line += " - ";
    line += std::to_string(failure.number());
    return line;
}

void appendErrorLine(EventLog& log, std::string_view prefix, const Failure& failure) noexcept {
    try {
        log.append(errorLine(prefix, failure));
    } catch (const Failure&) {
        // The log itself is what failed; nothing else can record it.
    }
}

} // namespace korvex
