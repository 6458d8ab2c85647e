/*
 * Turns reports and sent frames into the section and packets of a pcapng capture. mdbPacket picks
 * the form: a sent frame's bytes are used directly, a report is first decoded by boardTextBytes,
 * and text that does not decode is kept raw. packetData then sets the pseudo-header before the
 * bytes and, except for raw text, the check byte after them.
 */
#include "bus/mdb_pcapng.h"

#include "bus/hex_digits.h"

namespace korvex {

namespace {

// The position in kHexDigits is the digit's value; lower-case letters are not found, so "5a" is
// refused.
int hexValue(char c) {
    const std::size_t at = kHexDigits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

/// The packet data: the pseudo-header for `address`, `bytes`, and their check byte when
/// `checkByte`.
std::string packetData(std::uint8_t address, std::string_view bytes, bool checkByte) {
    std::string data;
    // Three bytes of pseudo-header and one check byte.
    data.reserve(bytes.size() + 4);
    data += '\0';
    data += static_cast<char>(kMdbFromPeripheral);
    data += static_cast<char>(address);
    data += bytes;
    if (checkByte)
        data += static_cast<char>(mdbCheckByte(bytes));
    return data;
}

} // namespace

std::optional<std::string> boardTextBytes(std::string_view text) {
    // n pairs and n - 1 spaces take 3n - 1 characters, so the length leaves 2 modulo 3: "09 5A 51"
    // has 8. This also keeps text[i + 1] in range.
    if (text.empty() || text.size() % 3 != 2)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        // The last pair has no separator after it, so text[i + 2] is read only where it exists.
        if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != ' '))
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::uint8_t mdbCheckByte(std::string_view data) {
    unsigned sum = 0;
    for (const char c : data)
        sum += static_cast<unsigned char>(c);
    // 09 5A 51 sums to 180 and gives B4h; FF 02 sums to 257 and wraps to 01h.
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::string mdbSection(std::string_view application, const std::vector<std::string>& portNames) {
    std::string section = pcapng::sectionHeader(application);
    // The order of the names sets the interface numbers, which count from 0, while the description
    // counts ports from 1.
    for (std::size_t i = 0; i < portNames.size(); ++i)
        section += pcapng::interfaceDescription(
            kLinkTypeMdb, portNames[i],
            "MDB reports of the interface board on port " + std::to_string(i + 1) + " (" +
                portNames[i] +
                ") and frames sent; the board's text has no check bytes: each CHK here is "
                "computed by korvex");
    return section;
}

pcapng::Packet mdbPacket(std::uint32_t interface, std::int64_t micros, Direction direction,
                         std::string_view raw, std::string_view explanation,
                         std::string_view message) {
    pcapng::Packet packet;
    packet.interface = interface;
    packet.micros = micros;
    // A sent frame returns early, and `message` is not used for it.
    if (direction == Direction::Sent) {
        packet.outbound = true;
        packet.data = packetData(kCashlessAddress, raw, true);
        packet.comments.emplace_back(kSentFrameComment);
        if (!explanation.empty())
            packet.comments.emplace_back(explanation);
        return packet;
    }
    if (const std::optional<std::string> bytes = boardTextBytes(raw)) {
        // For a first byte of 09h the address is 08h. Index 0 exists because boardTextBytes
        // refuses empty text.
        const auto address =
            static_cast<std::uint8_t>(static_cast<unsigned char>((*bytes)[0]) & 0xF8);
        packet.data = packetData(address, *bytes, true);
    } else {
        packet.data = packetData(0, raw, false);
        packet.comments.emplace_back(kNotBoardTextComment);
    }
    if (!explanation.empty())
        packet.comments.emplace_back(explanation);
    if (!message.empty())
        packet.comments.emplace_back(message);
    return packet;
}

} // namespace korvex
