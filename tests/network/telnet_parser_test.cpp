/*
 * Checks how a telnet byte stream is split into data, negotiations, subnegotiations and other
 * commands, and that encoded bytes read back unchanged. Table rows feed a stream in pieces to one
 * Parser, and parse() joins neighbouring data before the comparison. The Parser keeps its state
 * from one feed to the next, so a cut may fall anywhere, even between an IAC and the byte that
 * gives it its meaning. The encoder tests compare fixed byte strings and send encoded output back
 * through a Parser.
 */
#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"
#include "serial/rfc2217/telnet_parser.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace korvex::telnet {
namespace {

using Kind = Event::Kind;
using namespace std::string_literals;

// These four helpers build the expected events. A field that the kind does not use stays zero or
// empty.
Event data(std::string bytes) {
    return {Kind::Data, 0, 0, std::move(bytes)};
}
Event neg(std::uint8_t code, std::uint8_t option) {
    return {Kind::Negotiation, code, option, {}};
}
Event sub(std::uint8_t option, std::string bytes) {
    return {Kind::Subnegotiation, 0, option, std::move(bytes)};
}
Event cmd(std::uint8_t code) {
    return {Kind::Command, code, 0, {}};
}

// Feeds the pieces in order and joins Data events that follow one another across pieces, so
// that a row states what the stream means, not how it was cut.
std::vector<Event> parse(Parser& parser, const std::vector<std::string>& pieces) {
    std::vector<Event> all;
    for (const auto& piece : pieces) {
        for (auto& event : parser.feed(piece)) {
            // Only direct neighbours are joined. "A", a negotiation and "B" stay three events,
            // while a dropped subnegotiation leaves no event, so the data around it becomes one
            // "AB".
            if (event.kind == Kind::Data && !all.empty() && all.back().kind == Kind::Data)
                all.back().bytes += event.bytes;
            else
                all.push_back(std::move(event));
        }
    }
    return all;
}

// Cuts a stream at every possible place, so each state of the parser has to survive the end of a
// read.
std::vector<std::string> bytewise(const std::string& stream) {
    std::vector<std::string> pieces;
    for (char c : stream)
        pieces.emplace_back(1, c);
    return pieces;
}

// A subnegotiation of option 44 (0x2c) between IAC SB and IAC SE. Its last four value bytes, 00 00
// 25 80, are 9600 with the high byte first. The s suffix keeps the zero bytes in the string.
const std::string kBaudAnswer = "\xff\xfa\x2c\x65\x00\x00\x25\x80\xff\xf0"s;
// Longer than the parser accepts in one subnegotiation, as the two oversized rows expect.
const std::string kLong(200, 'x');

struct ParserRow {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<Event> expected;
    // Counts dropped subnegotiations, not bytes: one with 200 bytes too many to keep still adds 1.
    std::size_t discarded;
};

void PrintTo(const ParserRow& row, std::ostream* os) {
    *os << row.name;
}

class ParserTable : public ::testing::TestWithParam<ParserRow> {};

TEST_P(ParserTable, FindsTheEventsAndKeepsTheDataAround) {
    const ParserRow& row = GetParam();
    Parser parser;
    EXPECT_EQ(parse(parser, row.pieces), row.expected);
    EXPECT_EQ(parser.discarded(), row.discarded);
}

// Literals are split after an escape such as \xff when a hex digit follows, because "\xffB" would
// be read as one escape. In DoubledIacInsideSubnegotiation the bytes 6b ff | ff ff f0 give 6b and
// one ff, and the remaining ff f0 ends it, although the cut splits the doubled pair. A
// subnegotiation interrupted by another command is dropped and counted, while the interrupting
// command is still reported.
INSTANTIATE_TEST_SUITE_P(
    Streams, ParserTable,
    ::testing::Values(
        ParserRow{"PlainDataWithZeroBytes",
                  {std::string("\0A\0B", 4)},
                  {data(std::string("\0A\0B", 4))},
                  0},
        ParserRow{"DoubledIacIsOneDataByte",
                  {"A\xff\xff"
                   "B"},
                  {data("A\xff"
                        "B")},
                  0},
        ParserRow{"LoneIacAtEndOfReadThenIac",
                  {"A\xff", "\xff"
                            "B"},
                  {data("A\xff"
                        "B")},
                  0},
        ParserRow{"LoneIacAtEndOfReadThenWill",
                  {"A\xff", "\xfb\x01"
                            "B"},
                  {data("A"), neg(kWill, kOptionEcho), data("B")},
                  0},
        ParserRow{"NegotiationCutAfterItsCode", {"\xff\xfd", "\x2c"}, {neg(kDo, 44)}, 0},
        ParserRow{"UnknownOptionNegotiation", {"\xff\xfb\x99"}, {neg(kWill, 0x99)}, 0},
        ParserRow{"ComPortAnswer", {kBaudAnswer}, {sub(44, "\x65\x00\x00\x25\x80"s)}, 0},
        ParserRow{"ComPortAnswerOneByteAtATime",
                  bytewise("A" + kBaudAnswer + "B"),
                  {data("A"), sub(44, std::string("\x65\x00\x00\x25\x80", 5)), data("B")},
                  0},
        ParserRow{"SubnegotiationCutBetweenIacAndSe",
                  {"\xff\xfa\x2c\x6b\x10\xff", "\xf0Z"},
                  {sub(44, "\x6b\x10"), data("Z")},
                  0},
        ParserRow{"DoubledIacInsideSubnegotiation",
                  {"\xff\xfa\x2c\x6b\xff", "\xff\xff\xf0"},
                  {sub(44, "\x6b\xff")},
                  0},
        ParserRow{
            "UnknownSubnegotiationOption", {"\xff\xfa\x18\x01\xff\xf0"}, {sub(24, "\x01")}, 0},
        ParserRow{"OversizedSubnegotiationDroppedDataKept",
                  {"A\xff\xfa\x2c" + kLong +
                   "\xff\xf0"
                   "B"},
                  {data("AB")},
                  1},
        ParserRow{"OversizedSubnegotiationAcrossReads",
                  {"A\xff\xfa\x2c" + kLong.substr(0, 90), kLong.substr(90) + "\xff",
                   "\xf0"
                   "B\xff\xff"},
                  {data("AB\xff")},
                  1},
        ParserRow{"SubnegotiationInterruptedByNegotiation",
                  {"A\xff\xfa\x2c\x6b\x10", "\xff\xfb\x03"
                                            "B"},
                  {data("A"), neg(kWill, kOptionSuppressGoAhead), data("B")},
                  1},
        ParserRow{"SubnegotiationInterruptedByAnotherOne",
                  {"\xff\xfa\x2c\x01\xff\xfa\x2c\x6b\x10\xff\xf0"},
                  {sub(44, "\x6b\x10")},
                  1},
        ParserRow{"EmptySubnegotiationDropped",
                  {"\xff\xfa\xff\xf0"
                   "A"},
                  {data("A")},
                  1},
        ParserRow{"OtherCommandsAndStraySe",
                  {"A\xff\xf1"
                   "B\xff\xf0"
                   "C"},
                  {data("A"), cmd(241), data("B"), cmd(kSe), data("C")},
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetEncoder, EveryByteValueSurvivesEscapingAndParsing) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // Together with the 0xFF from the loop this makes four in 259 bytes. Each is doubled, so the
    // escaped text has 263. A run of them also shows that pairs are counted off correctly.
    all += "\xff\xff\xff";
    const std::string escaped = escapeData(all);
    EXPECT_EQ(escaped.size(), all.size() + 4);
    Parser parser;
    // Fed bytewise, every doubled pair is cut in two, and parse() joins the resulting pieces into
    // one data event.
    EXPECT_EQ(parse(parser, bytewise(escaped)), std::vector<Event>{data(all)});
}

TEST(TelnetEncoder, ComPortValueWithIacIsEscapedAndReadBack) {
    const std::string wire = comPortCommand(comport::kSetBaudrate, baudrateValue(0xFF00FFFFu));
    // The value's bytes are FF 00 FF FF. Three are doubled, which makes seven, and with four bytes
    // before and two after them the command has 13.
    EXPECT_EQ(wire, std::string("\xff\xfa\x2c\x01\xff\xff\x00\xff\xff\xff\xff\xff\xf0", 13));
    Parser parser;
    const auto events = parser.feed(wire);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].option, kOptionComPort);
    // The first byte is the command code, and the value starts after it.
    EXPECT_EQ(parseBaudrate(events[0].bytes.substr(1)), 0xFF00FFFFu);
}

TEST(TelnetEncoder, BaudrateValueIsFourBytesNetworkOrder) {
    EXPECT_EQ(baudrateValue(9600), std::string("\x00\x00\x25\x80", 4));
    EXPECT_EQ(parseBaudrate(std::string("\x00\x00\x25\x80", 4)), 9600u);
    // Too few bytes give no value at all, rather than 9600 from the two that are there.
    EXPECT_EQ(parseBaudrate("\x25\x80"), std::nullopt);
}

} // namespace
} // namespace korvex::telnet
