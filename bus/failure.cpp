#include "bus/failure.h"

#include <system_error>

namespace korvex {

Failure systemFailure(int errnoValue, std::string_view detail) {
    // The generic category's message is the strerror text, made thread-safely.
    std::string description = std::generic_category().message(errnoValue);
    if (!detail.empty()) {
        description += ": ";
        description += detail;
    }
    return Failure(errnoValue, std::move(description));
}

std::string failureText(const Failure& failure) {
    return failure.description() + " (" + std::to_string(failure.number()) + ")";
}

} // namespace korvex
