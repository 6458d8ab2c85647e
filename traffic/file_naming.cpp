/*
 * Makes the dated names of rotated files: periodStamp writes a local time as finely as the
 * rotation kind needs, and datedFileName sets that text into the path.
 */
#include "traffic/file_naming.h"

#include <cstdio>

namespace korvex {

std::string periodStamp(Rotation::Kind kind, const LocalTime& time) {
    char text[40];
    switch (kind) {
    case Rotation::Kind::None:
        return {};
    case Rotation::Kind::Hourly:
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d", time.year, time.month, time.day,
                      time.hour);
        return text;
    case Rotation::Kind::Daily:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
        return text;
    case Rotation::Kind::Size:
        // Zero-padded fields from year to second make these stamps sort as text in time order,
        // which RotatingFile::nextSizeName relies on.
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02d", time.year, time.month,
                      time.day, time.hour, time.minute, time.second);
        return text;
    }
    return {};
}

std::string datedFileName(std::string_view path, std::string_view stamp, int serial) {
    const auto slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    auto dot = path.rfind('.');
    // A dot in a directory name is no extension: in logs.d/capture the dot is at 4 and the name
    // starts at 7.
    if (dot == std::string_view::npos || dot <= nameStart)
        dot = path.size();
    std::string name(path.substr(0, dot));
    name += '-';
    name += stamp;
    if (serial > 1)
        name += "-" + std::to_string(serial);
    name += path.substr(dot);
    return name;
}

} // namespace korvex
