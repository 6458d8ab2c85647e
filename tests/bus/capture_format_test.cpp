/*
 * Checks the text form of captured bytes in both directions and the parsing of whole capture
 * lines. Escaping turns any bytes into printable ASCII, and unescaping gives back the same bytes
 * or refuses the text with an error. A capture line is a timestamp with milliseconds, one space
 * and the escaped bytes, so its parser refuses bad escapes as well.
 */
#include "bus/capture_format.h"

#include <gtest/gtest.h>

#include <random>

namespace korvex {
namespace {

using namespace std::string_literals;

struct EscapeCase {
    const char* name;
    std::string bytes;
    std::string escaped;
};

class CaptureEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Checks each direction against the written text, not just the round trip, as two matching
// mistakes would cancel out there.
TEST_P(CaptureEscapeTest, EscapesAndReadsBack) {
    const auto& c = GetParam();
    EXPECT_EQ(escapeCaptureBytes(c.bytes), c.escaped);
    EXPECT_EQ(unescapeCaptureBytes(c.escaped), c.bytes);
}

// The backslash must itself be escaped: otherwise the four bytes \x41 would read back as the
// letter A. The ZeroByte case needs the s suffix, since a plain literal would end at its zero
// byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureEscapeTest,
    ::testing::Values(EscapeCase{"Empty", "", ""},
                      EscapeCase{"PrintableAsIs", "Received a Nickel, Warning Nickel Tube Low",
                                 "Received a Nickel, Warning Nickel Tube Low"},
                      EscapeCase{"AllPrintableEdges", " ~", " ~"},
                      EscapeCase{"Backslash", "a\\b", "a\\\\b"},
                      EscapeCase{"BackslashBeforeX", "\\x41", "\\\\x41"},
                      EscapeCase{"CrLfTab", "08 50 00\r\n\t", "08 50 00\\r\\n\\t"},
                      EscapeCase{"ZeroByte", "\x09ZQR\0\x01"s, "\\tZQR\\x00\\x01"},
                      EscapeCase{"OtherControls", "\x1B\x1F\x0B", "\\x1B\\x1F\\x0B"},
                      EscapeCase{"Del", "\x7F", "\\x7F"},
                      EscapeCase{"HighBytesUpperCaseHex", "\x80\xAB\xFF", "\\x80\\xAB\\xFF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadEscapeCase {
    const char* name;
    std::string escaped;
};

class CaptureBadEscapeTest : public ::testing::TestWithParam<BadEscapeCase> {};

TEST_P(CaptureBadEscapeTest, IsRefused) {
    const ParseResult<std::string> result = unescapeCaptureBytes(GetParam().escaped);
    ASSERT_FALSE(result);
    // A refusal must also say why: the error text may not be empty.
    EXPECT_FALSE(result.error().empty());
}

// Besides broken escapes, raw bytes that the writer would have escaped are refused: controls, line
// ends and bytes above 7E.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureBadEscapeTest,
                         ::testing::Values(BadEscapeCase{"LoneBackslashAtEnd", "abc\\"},
                                           BadEscapeCase{"UnknownEscape", "\\q"},
                                           BadEscapeCase{"HexWithOneDigit", "\\x4"},
                                           BadEscapeCase{"HexWithNoDigits", "\\x"},
                                           BadEscapeCase{"HexNotHex", "\\xG1"},
                                           BadEscapeCase{"RawControlByte", "a\tb"},
                                           BadEscapeCase{"RawLineEnd", "a\n"},
                                           BadEscapeCase{"RawHighByte", "\xE9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading is more lenient than writing, which uses upper case, so such text does not come back
// unchanged when escaped again.
TEST(CaptureEscape, AcceptsLowerCaseHex) {
    EXPECT_EQ(unescapeCaptureBytes("\\xab"), "\xAB");
}

TEST(CaptureEscape, EveryByteStringRoundTripsAsAscii) {
    // A fixed seed, so a failure can be repeated with the same library. The lengths start at 0 and
    // include the empty string.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : bytes)
            c = static_cast<char>(byte(random));
        const std::string escaped = escapeCaptureBytes(bytes);
        // Holds whether char is signed or not: an unescaped 0x80 is either negative or above 0x7E
        // and fails both ways.
        for (const char c : escaped)
            ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << escaped;
        ASSERT_EQ(unescapeCaptureBytes(escaped), bytes);
    }
}

struct LineCase {
    const char* name;
    std::string line;
    // nullopt means that the line must be refused as a whole.
    std::optional<CaptureRecord> record;
};

bool operator==(const CaptureRecord& a, const CaptureRecord& b) {
    return a.timestamp == b.timestamp && a.bytes == b.bytes;
}

class CaptureLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CaptureLineTest, Parses) {
    const auto& c = GetParam();
    const auto record = parseCaptureLine(c.line);
    // Has to stop the test on a mismatch, because c.record is dereferenced below once a record was
    // parsed.
    ASSERT_EQ(record.has_value(), c.record.has_value());
    if (record) {
        EXPECT_TRUE(*record == *c.record) << record->timestamp << "|" << record->bytes;
    }
}

// The space after the stamp is required even when no bytes follow: with it the record is empty,
// without it the line is refused. LetterInStamp has a letter O in place of a zero, so the length
// of the stamp is right and its digits must be checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureLineTest,
    ::testing::Values(LineCase{"Plain", "2026-12-21T23:10:01.123 Received a Nickel",
                               CaptureRecord{"2026-12-21T23:10:01.123", "Received a Nickel"}},
                      LineCase{"EmptyBytes", "2026-12-21T23:10:01.123 ",
                               CaptureRecord{"2026-12-21T23:10:01.123", ""}},
                      LineCase{"EscapedBytes", "2026-12-21T23:10:01.123 08\\x00\\r",
                               CaptureRecord{"2026-12-21T23:10:01.123", "08\0\r"s}},
                      LineCase{"NoSpaceAfterStamp", "2026-12-21T23:10:01.123", std::nullopt},
                      LineCase{"StampWithoutMilliseconds", "2026-12-21T23:10:01 x", std::nullopt},
                      LineCase{"LetterInStamp", "2026-12-21T23:1O:01.123 x", std::nullopt},
                      LineCase{"BadEscapeInBytes", "2026-12-21T23:10:01.123 \\q", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
