#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::pcapng {

/// The blocks of a pcapng file (version 1.0), little-endian, each padded to 32 bits and
/// ending in its total length. Options are written in the order given, then opt_endofopt.

/// The byte-order magic of a section header, as the file holds it when little-endian.
inline constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
inline constexpr std::uint32_t kSectionHeaderType = 0x0A0D0D0A;
inline constexpr std::uint32_t kInterfaceDescriptionType = 1;
inline constexpr std::uint32_t kInterfaceStatisticsType = 5;
inline constexpr std::uint32_t kEnhancedPacketType = 6;

/// Option codes.
inline constexpr std::uint16_t kOptComment = 1;
inline constexpr std::uint16_t kShbUserAppl = 4;
inline constexpr std::uint16_t kIfName = 2;
inline constexpr std::uint16_t kIfDescription = 3;
inline constexpr std::uint16_t kIfTsresol = 9;
inline constexpr std::uint16_t kEpbFlags = 2;
inline constexpr std::uint16_t kIsbIfdrop = 5;

/// A section header of unknown section length, with shb_userappl `application`.
std::string sectionHeader(std::string_view application);

/// An interface description of `linkType` without a snap length, microsecond time stamps,
/// with if_name `name` and if_description `description`.
std::string interfaceDescription(std::uint16_t linkType, std::string_view name,
                                 std::string_view description);

/// One packet of an Enhanced Packet Block.
struct Packet {
    std::uint32_t interface = 0;
    /// Microseconds since the epoch.
    std::int64_t micros = 0;
    /// epb_flags: inbound (received) or outbound (sent).
    bool outbound = false;
    std::string data;
    /// One opt_comment each, in order.
    std::vector<std::string> comments;
};

std::string enhancedPacket(const Packet& packet);

/// An Interface Statistics Block for `interface` at `micros` with isb_ifdrop `dropped` and
/// `comment`.
std::string interfaceStatistics(std::uint32_t interface, std::int64_t micros, std::uint64_t dropped,
                                std::string_view comment);

} // namespace korvex::pcapng
