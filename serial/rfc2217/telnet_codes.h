/*
 * Holds the byte values of Telnet and its COM-PORT-OPTION as compile-time constants, so that
 * reading and writing code agree on one set of numbers. The protocol fixes them, so a changed
 * value breaks the exchange with peers that follow it. They are unsigned, while the bytes of a
 * std::string are char: cast to std::uint8_t before comparing, because where char is signed the
 * byte 255 reads as -1 and never equals kIac.
 */
#pragma once

#include <cstdint>

namespace korvex::telnet {

/// Telnet command bytes (RFC 854) and the options korvex negotiates.
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
// 240 ends a subnegotiation only straight after an IAC; elsewhere in the payload it is an ordinary
// byte, while a payload byte of 255 is sent twice.
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionEcho = 1;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptionComPort = 44;

} // namespace korvex::telnet

namespace korvex::comport {

/// COM-PORT-OPTION commands (RFC 2217), as the client sends them. The server answers each
/// with the same command plus kServerOffset.
inline constexpr std::uint8_t kSignature = 0;
inline constexpr std::uint8_t kSetBaudrate = 1;
inline constexpr std::uint8_t kSetDatasize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopsize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kNotifyLinestate = 6;
inline constexpr std::uint8_t kNotifyModemstate = 7;
inline constexpr std::uint8_t kFlowcontrolSuspend = 8;
inline constexpr std::uint8_t kFlowcontrolResume = 9;
inline constexpr std::uint8_t kSetLinestateMask = 10;
inline constexpr std::uint8_t kSetModemstateMask = 11;
inline constexpr std::uint8_t kPurgeData = 12;
// SET-BAUDRATE goes out as 1 and is answered as 101; the highest command here, 12, becomes 112, so
// the two directions share no value.
inline constexpr std::uint8_t kServerOffset = 100;

/// SET-PARITY and SET-STOPSIZE values.
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kStopsizeOne = 1;

/// SET-CONTROL values.
inline constexpr std::uint8_t kControlRequestFlow = 0;
inline constexpr std::uint8_t kControlNoFlow = 1;
inline constexpr std::uint8_t kControlHardwareFlow = 3;
inline constexpr std::uint8_t kControlRequestBreak = 4;
inline constexpr std::uint8_t kControlBreakOn = 5;
inline constexpr std::uint8_t kControlBreakOff = 6;
inline constexpr std::uint8_t kControlRequestDtr = 7;
inline constexpr std::uint8_t kControlDtrOn = 8;
inline constexpr std::uint8_t kControlDtrOff = 9;
inline constexpr std::uint8_t kControlRequestRts = 10;
inline constexpr std::uint8_t kControlRtsOn = 11;
inline constexpr std::uint8_t kControlRtsOff = 12;
inline constexpr std::uint8_t kControlRequestInboundFlow = 13;
inline constexpr std::uint8_t kControlInboundNoFlow = 14;
inline constexpr std::uint8_t kControlInboundHardwareFlow = 16;
inline constexpr std::uint8_t kControlDcdFlow = 17;
inline constexpr std::uint8_t kControlDsrFlow = 19;

/// NOTIFY-LINESTATE bits.
inline constexpr std::uint8_t kLineBreak = 16;
inline constexpr std::uint8_t kLineFraming = 8;
inline constexpr std::uint8_t kLineParity = 4;
inline constexpr std::uint8_t kLineOverrun = 2;

/// NOTIFY-MODEMSTATE bits: levels in the high nibble, deltas in the low one.
inline constexpr std::uint8_t kModemCd = 128;
inline constexpr std::uint8_t kModemRi = 64;
inline constexpr std::uint8_t kModemDsr = 32;
inline constexpr std::uint8_t kModemCts = 16;
inline constexpr std::uint8_t kModemCdDelta = 8;
inline constexpr std::uint8_t kModemRiTrailingEdge = 4;
inline constexpr std::uint8_t kModemDsrDelta = 2;
inline constexpr std::uint8_t kModemCtsDelta = 1;

} // namespace korvex::comport
