/*
 * Builds one terminal line by appending to a copy of the stamp; bytes and explanation both pass
 * through shownBytes, the text around them does not.
 */
#include "traffic/human_line.h"

#include "bus/shown_bytes.h"

namespace korvex {

std::string humanLine(std::string_view stamp, int port, std::string_view bytes,
                      std::string_view explanation) {
    std::string line(stamp);
    line += " port ";
    line += std::to_string(port);
    line += "  ";
    line += shownBytes(bytes);
    if (!explanation.empty()) {
        line += "  ";
        line += shownBytes(explanation);
    }
    line += '\n';
    return line;
}

} // namespace korvex
