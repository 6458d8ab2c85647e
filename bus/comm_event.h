/*
 * Names the 16-bit codes that say why a port notification was raised. The values are sparse: they
 * jump from 6 to 1001, and 1005 and 1007 have no name here, so they cannot serve as array indexes
 * or be looped over.
 */
#pragma once

#include <cstdint>

namespace korvex {

/// Values of SerialPort::commEvent(): what raised the current OnComm notification.
namespace CommEvent {
inline constexpr std::int16_t kSend = 1;
inline constexpr std::int16_t kReceive = 2;
inline constexpr std::int16_t kCtsChange = 3;
inline constexpr std::int16_t kDsrChange = 4;
inline constexpr std::int16_t kCdChange = 5;
inline constexpr std::int16_t kRing = 6;
inline constexpr std::int16_t kBreak = 1001;
inline constexpr std::int16_t kCtsTimeout = 1002;
inline constexpr std::int16_t kDsrTimeout = 1003;
inline constexpr std::int16_t kFramingError = 1004;
inline constexpr std::int16_t kOverrun = 1006;
inline constexpr std::int16_t kReceiveOverflow = 1008;
inline constexpr std::int16_t kParityError = 1009;
inline constexpr std::int16_t kTransmitFull = 1010;
} // namespace CommEvent

} // namespace korvex
