#pragma once

#include "bus/direction.h"
#include "bus/pcapng_blocks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// pcapng link type 300, MDB: each packet is a pseudo-header (version 00; event FF from the
/// VMC, FE from a peripheral, FD bus reset; for FE the peripheral's address) and then the
/// message's bytes ending with its check byte.
inline constexpr std::uint16_t kLinkTypeMdb = 300;
inline constexpr std::uint8_t kMdbFromPeripheral = 0xFE;
/// The address of cashless device #1, whose replies korvex's frames are.
inline constexpr std::uint8_t kCashlessAddress = 0x10;

/// The comment of a report that is not in the board's text form; its bytes follow the
/// pseudo-header as received, without a check byte.
inline constexpr std::string_view kNotBoardTextComment =
    "not in the board's text form: the bytes as received, no check byte added";
/// The comment of a frame korvex sent.
inline constexpr std::string_view kSentFrameComment =
    "frame sent by korvex as cashless device #1; check byte computed by korvex";

/// The bytes of a report in the board's text form: pairs of upper-case hex digits separated
/// by single spaces ("08 50 00"); nullopt for any other text.
std::optional<std::string> boardTextBytes(std::string_view text);

/// MDB's check byte: the sum of `data` modulo 256.
std::uint8_t mdbCheckByte(std::string_view data);

/// A section header naming `application`, then one interface per name of `portNames`
/// (interface i is port i + 1): link type 300, if_name the port's address, if_description
/// saying the check bytes are computed.
std::string mdbSection(std::string_view application, const std::vector<std::string>& portNames);

/// The packet of a report received or a frame sent, at `micros` since the epoch, on
/// `interface`. A report in the board's text form: FE, the address (the top five bits of
/// its first byte), its bytes and the computed check byte; the comments are `explanation`
/// and `message` (each when not empty). Another report: FE, address 0, its bytes as they are,
/// with kNotBoardTextComment first. A frame sent: FE with kCashlessAddress, its data bytes
/// and the check byte, marked outbound, with kSentFrameComment and `explanation` (when not
/// empty).
pcapng::Packet mdbPacket(std::uint32_t interface, std::int64_t micros, Direction direction,
                         std::string_view raw, std::string_view explanation,
                         std::string_view message);

} // namespace korvex
