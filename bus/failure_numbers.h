#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvex {

/// The failures that carry a number of korvex's own (the OS's carry errno values).
enum class OwnFailure {
    /// A tally already stands at 32,767; the number is that of the first platform's overflow.
    TallyOverflow,
    /// The port number selected is neither 1 nor 2.
    UnknownPort,
    /// The port number cannot change while the port is open.
    PortOpen,
    /// The port is already open.
    AlreadyOpen,
    /// The access needs an open port.
    NotOpen,
    /// The device is an active system console.
    ConsoleRefused,
    /// A write does not fit beside the bytes still waiting to go out.
    TransmitBufferFull,
};

struct OwnFailureNumber {
    OwnFailure failure;
    std::int32_t number;
};

/// Every number korvex gives a failure of its own, one row per OwnFailure in its order.
inline constexpr std::array<OwnFailureNumber, 7> kOwnFailureNumbers{{
    {OwnFailure::TallyOverflow, 6},
    {OwnFailure::UnknownPort, 8001},
    {OwnFailure::PortOpen, 8002},
    {OwnFailure::AlreadyOpen, 8003},
    {OwnFailure::NotOpen, 8004},
    {OwnFailure::ConsoleRefused, 8020},
    {OwnFailure::TransmitBufferFull, 8021},
}};

/// The number of `failure`.
constexpr std::int32_t failureNumber(OwnFailure failure) {
    return kOwnFailureNumbers[static_cast<std::size_t>(failure)].number;
}

namespace detail {
constexpr bool ownFailureNumbersAreSound() {
    for (std::size_t i = 0; i < kOwnFailureNumbers.size(); ++i) {
        if (kOwnFailureNumbers[i].failure != static_cast<OwnFailure>(i))
            return false;
        for (std::size_t j = i + 1; j < kOwnFailureNumbers.size(); ++j)
            if (kOwnFailureNumbers[i].number == kOwnFailureNumbers[j].number)
                return false;
    }
    return true;
}
} // namespace detail

static_assert(detail::ownFailureNumbersAreSound(),
              "one row per OwnFailure in its order, and no number given twice");

} // namespace korvex
