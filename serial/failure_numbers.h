#pragma once

#include <cstdint>

namespace korvex {

/// korvex's own failure numbers on the serial side (OS failures carry errno values, which
/// stay below 8000).
namespace PortControlFailure {
/// The port number selected is neither 1 nor 2.
inline constexpr std::int32_t kUnknownPort = 8001;
/// The port number cannot change while the port is open.
inline constexpr std::int32_t kPortOpen = 8002;
/// The port is already open.
inline constexpr std::int32_t kAlreadyOpen = 8003;
/// The access needs an open port.
inline constexpr std::int32_t kNotOpen = 8004;
} // namespace PortControlFailure

namespace DeviceFailure {
/// The device is an active system console.
inline constexpr std::int32_t kConsoleRefused = 8020;
/// A write does not fit beside the bytes still waiting to go out.
inline constexpr std::int32_t kTransmitBufferFull = 8021;
} // namespace DeviceFailure

namespace NetworkFailure {
/// The server's host name cannot be resolved.
inline constexpr std::int32_t kHostNotFound = 8040;
/// The network refused the connection on the way (unreachable, no route, proxy, ...).
inline constexpr std::int32_t kNetworkError = 8041;
/// Any other failure to connect.
inline constexpr std::int32_t kConnectFailed = 8042;
/// The connection did not take bytes to send.
inline constexpr std::int32_t kSendFailed = 8043;
} // namespace NetworkFailure

} // namespace korvex
