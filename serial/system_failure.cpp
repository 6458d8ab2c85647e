#include "system_failure.h"

#include <cstring>
#include <string>

namespace korvex {

PortFailure systemFailure(int errnoValue, std::string_view detail) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in `buffer`.
    std::string description = strerror_r(errnoValue, buffer, sizeof buffer);
    if (!detail.empty()) {
        description += ": ";
        description += detail;
    }
    return PortFailure(errnoValue, std::move(description));
}

} // namespace korvex
