#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvex {

/// A failed access to the port, a file or a list the bus link writes: a 32-bit signed number
/// and a description. OS failures carry errno and its strerror text (made by systemFailure());
/// korvex's own carry a number of failure_numbers.h and a plain description.
class Failure : public std::runtime_error {
public:
    Failure(std::int32_t number, std::string description)
        : std::runtime_error(description)
        , m_number(number)
        , m_description(std::move(description)) {}

    std::int32_t number() const noexcept { return m_number; }
    const std::string& description() const noexcept { return m_description; }

private:
    std::int32_t m_number;
    std::string m_description;
};

/// The Failure for an OS error: the errno value and its strerror text, followed by
/// ": detail" when a detail is given. Every errno korvex meets becomes a failure here.
Failure systemFailure(int errnoValue, std::string_view detail = {});

/// The failure as a message tells it: "description (number)".
std::string failureText(const Failure& failure);

} // namespace korvex
