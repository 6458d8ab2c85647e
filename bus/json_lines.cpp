#include "json_lines.h"

namespace korvex {

std::string jsonBytesString(std::string_view) {
    return {};
}

std::string encodeEventLine(const EventRecord&) {
    return {};
}

} // namespace korvex
