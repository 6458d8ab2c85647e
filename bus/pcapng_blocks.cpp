/*
 * Builds pcapng blocks in memory as byte strings and leaves writing them to the caller. Small
 * helpers append little-endian integers and padded options to a growing string. Three of the
 * builders collect a body and hand it to `block`, which frames it with the type and both lengths,
 * while `enhancedPacket` frames its own in place. No state is kept between calls, so the order of
 * blocks in a file is up to the caller.
 */
#include "bus/pcapng_blocks.h"

namespace korvex::pcapng {

namespace {

void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Pads by the size of the whole string, so it fits an option only if that option began on a
// multiple of 4. A 5-byte value after its 4-byte header ends at 9 and is filled to 12.
void pad(std::string& out) {
    while (out.size() % 4 != 0)
        out += '\0';
}

void putOption(std::string& out, std::uint16_t code, std::string_view value) {
    put16(out, code);
    // The length is that of the value without padding. It has 16 bits, so text goes through
    // `optionValue` first.
    put16(out, static_cast<std::uint16_t>(value.size()));
    out += value;
    pad(out);
}

void endOptions(std::string& out) {
    put32(out, 0);
}

/// `type`, the total length, `body` (padded already), the total length again.
std::string block(std::uint32_t type, const std::string& body) {
    // 12 is the type and the two copies of the length, 4 bytes each.
    const auto total = static_cast<std::uint32_t>(body.size() + 12);
    std::string out;
    out.reserve(total);
    put32(out, type);
    put32(out, total);
    out += body;
    put32(out, total);
    return out;
}

/// An option value is at most 65535 bytes; a longer comment is cut there.
std::string_view optionValue(std::string_view value) {
    return value.substr(0, 0xFFFF);
}

// A pcapng time stamp is two 32-bit halves with the high one first, so `put64`, which writes the
// low half first, would swap them.
void putTime(std::string& out, std::int64_t micros) {
    const auto stamp = static_cast<std::uint64_t>(micros);
    put32(out, static_cast<std::uint32_t>(stamp >> 32));
    put32(out, static_cast<std::uint32_t>(stamp & 0xFFFFFFFF));
}

} // namespace

std::string sectionHeader(std::string_view application) {
    std::string body;
    put32(body, kByteOrderMagic);
    put16(body, 1);
    put16(body, 0);
    // All ones is pcapng's mark for a section length that is not given.
    put64(body, ~std::uint64_t{0});
    putOption(body, kShbUserAppl, optionValue(application));
    endOptions(body);
    return block(kSectionHeaderType, body);
}

std::string interfaceDescription(std::uint16_t linkType, std::string_view name,
                                 std::string_view description) {
    std::string body;
    put16(body, linkType);
    put16(body, 0);
    put32(body, 0);
    putOption(body, kIfName, optionValue(name));
    putOption(body, kIfDescription, optionValue(description));
    // The value is the one byte 6, for units of 10^-6 s, matching the microseconds that `putTime`
    // is given.
    putOption(body, kIfTsresol, std::string_view("\x06", 1));
    endOptions(body);
    return block(kInterfaceDescriptionType, body);
}

std::string enhancedPacket(const Packet& packet) {
    // Built in place, the total length filled in at the end: the packet's data is copied
    // once. The body starts 8 bytes in, so padding to 4 bytes is the same as in the body.
    std::string out;
    out.reserve(64 + packet.data.size());
    put32(out, kEnhancedPacketType);
    // Holds the place of the total length, which is known after the options and replaced at offset
    // 4 below.
    put32(out, 0);
    put32(out, packet.interface);
    putTime(out, packet.micros);
    // Captured and original length are equal because the data is stored whole.
    put32(out, static_cast<std::uint32_t>(packet.data.size()));
    put32(out, static_cast<std::uint32_t>(packet.data.size()));
    out += packet.data;
    pad(out);
    for (const std::string& comment : packet.comments)
        putOption(out, kOptComment, optionValue(comment));
    std::string flags;
    put32(flags, packet.outbound ? 2 : 1);
    putOption(out, kEpbFlags, flags);
    endOptions(out);
    // The 4 added bytes are the closing length itself, not yet in `out`.
    const auto total = static_cast<std::uint32_t>(out.size() + 4);
    put32(out, total);
    std::string length;
    put32(length, total);
    out.replace(4, 4, length);
    return out;
}

std::string interfaceStatistics(std::uint32_t interface, std::int64_t micros, std::uint64_t dropped,
                                std::string_view comment) {
    std::string body;
    put32(body, interface);
    putTime(body, micros);
    putOption(body, kOptComment, optionValue(comment));
    std::string count;
    put64(count, dropped);
    putOption(body, kIsbIfdrop, count);
    endOptions(body);
    return block(kInterfaceStatisticsType, body);
}

} // namespace korvex::pcapng
