#include "bus/port_failure.h"

#include <system_error>

namespace korvex {

PortFailure systemFailure(int errnoValue, std::string_view detail) {
    // The generic category's message is the strerror text, made thread-safely.
    std::string description = std::generic_category().message(errnoValue);
    if (!detail.empty()) {
        description += ": ";
        description += detail;
    }
    return PortFailure(errnoValue, std::move(description));
}

} // namespace korvex
