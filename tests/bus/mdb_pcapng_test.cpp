/*
 * Checks how MDB traffic turns into pcapng bytes. A text report from the board is parsed into
 * bytes, given a check byte and wrapped behind a short prefix; a report that does not parse keeps
 * its raw text and gains a comment saying so. The block tests then read the written bytes back at
 * fixed offsets, so a change in field order or padding shows up here.
 */
#include "bus/mdb_pcapng.h"
#include "bus/pcapng_blocks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvex {
namespace {

struct TextRow {
    const char* name;
    std::string text;
    std::optional<std::string> bytes;
};

class BoardTextTest : public testing::TestWithParam<TextRow> {};

TEST_P(BoardTextTest, OnlyUpperCaseHexPairsWithSingleSpacesAreTheBoardsText) {
    EXPECT_EQ(boardTextBytes(GetParam().text), GetParam().bytes);
}

// The explicit length 3 keeps the trailing zero byte, which building from a plain C string would
// drop. Nothing is trimmed or repaired: one trailing space or line end is enough to give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardTextTest,
    testing::Values(
        TextRow{"ThreeBytes", "08 50 00", std::string("\x08\x50\x00", 3)},
        TextRow{"OneByte", "FF", std::string("\xFF")}, TextRow{"Empty", "", std::nullopt},
        TextRow{"HalfByte", "08 5", std::nullopt}, TextRow{"TwoSpaces", "08  50", std::nullopt},
        TextRow{"TrailingSpace", "08 50 ", std::nullopt},
        TextRow{"LowerCase", "0a 50", std::nullopt}, TextRow{"NoSeparator", "0850", std::nullopt},
        TextRow{"NotHex", "G8 50", std::nullopt}, TextRow{"LineEnd", "08 50\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MdbPcapngTest, TheCheckByteIsTheSumModulo256) {
    EXPECT_EQ(mdbCheckByte(""), 0);
    EXPECT_EQ(mdbCheckByte(std::string("\x08\x50\x00", 3)), 0x58);
    // 0xFF + 0x02 = 0x101, of which the low byte 0x01 is kept.
    EXPECT_EQ(mdbCheckByte("\xFF\x02"), 0x01);
}

TEST(MdbPcapngTest, AReportIsFromThePeripheralAtTheTopFiveBitsOfItsFirstByte) {
    const pcapng::Packet packet =
        mdbPacket(1, 1234567, Direction::Received, "33 01", "explained", "message");
    EXPECT_EQ(packet.interface, 1u);
    EXPECT_EQ(packet.micros, 1234567);
    EXPECT_FALSE(packet.outbound);
    // The third byte is 0x33 with its low three bits cleared, 0x30; the last is the check byte,
    // 0x33 + 0x01 = 0x34.
    EXPECT_EQ(packet.data, std::string("\x00\xFE\x30\x33\x01\x34", 6));
    EXPECT_EQ(packet.comments, (std::vector<std::string>{"explained", "message"}));
}

TEST(MdbPcapngTest, AReportNotInTheBoardsTextGoesInAsItIsAndSaysSo) {
    const pcapng::Packet packet = mdbPacket(0, 0, Direction::Received, "08 5z", "", "");
    // With no parsed bytes there is no address to derive, so the third byte is 0 and no check byte
    // follows the text.
    EXPECT_EQ(packet.data, std::string("\x00\xFE\x00", 3) + "08 5z");
    EXPECT_EQ(packet.comments, (std::vector<std::string>{std::string(kNotBoardTextComment)}));
}

TEST(MdbPcapngTest, AFrameSentIsTheCashlessReadersReplyWithItsCheckByte) {
    const pcapng::Packet packet =
        mdbPacket(0, 0, Direction::Sent, std::string(1, '\0'), "cashless device #1: reset", "");
    EXPECT_TRUE(packet.outbound);
    EXPECT_EQ(packet.data, std::string("\x00\xFE\x10\x00\x00", 5));
    EXPECT_EQ(packet.comments, (std::vector<std::string>{std::string(kSentFrameComment),
                                                         "cashless device #1: reset"}));
}

// Reads four bytes, lowest first, on a host of either byte order. The index is not checked, so
// four bytes must remain from `at` on.
std::uint32_t at32(const std::string& block, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(block[at + i])) << (8 * i);
    return value;
}

// Every block is padded to 32 bits and carries its total length at both ends, however long
// the data and the comments are.
TEST(PcapngBlocksTest, BlocksArePaddedAndCarryTheirLengthAtBothEnds) {
    // Sizes 0 to 8 meet each remainder modulo 4, for the data and the first comment alike.
    for (std::size_t size = 0; size < 9; ++size) {
        pcapng::Packet packet;
        packet.data = std::string(size, 'd');
        packet.comments = {std::string(size, 'c'), "x"};
        const std::string block = pcapng::enhancedPacket(packet);
        ASSERT_EQ(block.size() % 4, 0u) << size;
        EXPECT_EQ(at32(block, 0), pcapng::kEnhancedPacketType);
        EXPECT_EQ(at32(block, 4), block.size());
        EXPECT_EQ(at32(block, block.size() - 4), block.size());
        EXPECT_EQ(at32(block, 20), size) << "captured length";
    }
    const std::string section = mdbSection("korvex 1.0", {"sim", "/dev/ttyUSB0"});
    EXPECT_EQ(at32(section, 0), pcapng::kSectionHeaderType);
    EXPECT_EQ(at32(section, 8), pcapng::kByteOrderMagic);
    // Two blocks follow each other in the section, so the first one's length is the offset of the
    // second.
    const std::uint32_t headerLength = at32(section, 4);
    EXPECT_EQ(at32(section, headerLength), pcapng::kInterfaceDescriptionType);
    EXPECT_EQ(at32(section, headerLength + 8) & 0xFFFF, kLinkTypeMdb);
}

} // namespace
} // namespace korvex
