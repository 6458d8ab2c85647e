/*
 * Looks up one field of /proc/self/status by name and turns its kilobytes into bytes.
 */
#include "tests/soak/process_memory.h"

#include <fstream>
#include <string>

namespace korvex::soak {

namespace {

std::int64_t statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The colon rules out longer field names; stoll skips the blanks and stops at the unit.
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace

std::int64_t residentBytes() {
    return statusKilobytes("VmRSS") * 1024;
}

std::int64_t peakResidentBytes() {
    return statusKilobytes("VmHWM") * 1024;
}

} // namespace korvex::soak
