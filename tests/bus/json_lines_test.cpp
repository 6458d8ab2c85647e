/*
 * Checks the JSON line written for a bus event, partly as exact text and partly by reading it back
 * with a small strict parser defined here. Helpers build an event from a report and value tables,
 * the encoder turns it into a line, and readLine() gives a tree whose keys and values the tests
 * inspect. Bytes are written as the code points 00h to FFh, and bytesOf() reverses that, so raw
 * data and messages can be compared byte for byte. The tables near the end fix the names used in
 * the format, and the last test checks the parser itself.
 */
#include "bus/code_tables.h"
#include "bus/frame_explainer.h"
#include "bus/hex_digits.h"
#include "bus/json_lines.h"
#include "bus/report_explainer.h"
#include "bus/response_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace korvex {
namespace {

using namespace std::string_literals;

// ---- a strict reader of the JSON the encoder writes, to read lines back

struct JsonValue;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>; // keys in order
using JsonArray = std::vector<JsonValue>;

// Keeps the digits as written, so a test compares the exact spelling and no conversion can
// overflow or round.
struct JsonNumber {
    std::string text;
};

// The type is recursive: the array and object alternatives are vectors, which may be declared
// while JsonValue is still incomplete. Reading the wrong alternative with std::get throws and so
// fails the test.
struct JsonValue {
    // strings hold code points, so that each can be checked and mapped back to a byte
    std::variant<std::nullptr_t, bool, JsonNumber, std::u32string, JsonArray, JsonObject> value;

    // Searches in written order and returns the first match. A missing key throws, so it can't be
    // mistaken for a member whose value is null. The reference points into this value; on a
    // temporary line it is good until the end of the full expression.
    const JsonValue& at(std::string_view key) const {
        for (const auto& [name, member] : std::get<JsonObject>(value))
            if (name == key)
                return member;
        throw std::out_of_range("no member " + std::string(key));
    }
};

// A recursive descent parser over one shared position. Each parse method starts at the first
// character of its item and leaves the position just behind the last one, which is what lets the
// methods call each other without passing offsets.
class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : m_text(text) {}

    // The one value the text holds; throws on anything that is not strict JSON.
    JsonValue document() {
        JsonValue value = parseValue();
        skipSpace();
        // Without this check a complete value followed by other text, such as "{} x", would be
        // accepted.
        if (m_pos != m_text.size())
            fail("text after the value");
        return value;
    }

private:
    // Being noreturn, it lets callers end a branch with it and give no value, as the last branch
    // of hex4() does.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(what + " at " + std::to_string(m_pos));
    }

    void skipSpace() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\n'))
            ++m_pos;
    }

    // The end check makes an unclosed string or object end in an exception instead of a read past
    // the text.
    char next() {
        if (m_pos == m_text.size())
            fail("end of text");
        return m_text[m_pos++];
    }

    void expect(std::string_view word) {
        // substr() shortens the piece at the end of the text, so a cut word such as "tru" compares
        // unequal and is refused.
        if (m_text.substr(m_pos, word.size()) != word)
            fail("expected " + std::string(word));
        m_pos += word.size();
    }

    // One character is enough to choose the kind of value. Whatever matches no branch goes to
    // parseNumber(), which refuses it if it can't take a single character.
    JsonValue parseValue() {
        skipSpace();
        if (m_pos == m_text.size())
            fail("no value");
        const char c = m_text[m_pos];
        if (c == '{')
            return {parseObject()};
        if (c == '[')
            return {parseArray()};
        if (c == '"')
            return {parseString()};
        if (c == 't') {
            expect("true");
            return {true};
        }
        if (c == 'f') {
            expect("false");
            return {false};
        }
        if (c == 'n') {
            expect("null");
            return {nullptr};
        }
        return {parseNumber()};
    }

    JsonObject parseObject() {
        JsonObject object;
        expect("{");
        skipSpace();
        // The empty object is settled before the loop, because the loop demands a key each time
        // round. That is also why a comma right before the closing brace is refused.
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            return object;
        }
        for (;;) {
            skipSpace();
            const std::u32string key = parseString();
            skipSpace();
            expect(":");
            std::string narrow;
            // Keeps the low byte of each code point, which is exact for the ASCII keys the tests
            // look up.
            for (const char32_t cp : key)
                narrow += static_cast<char>(cp);
            object.emplace_back(narrow, parseValue());
            skipSpace();
            if (next() == '}')
                return object;
            // next() has already consumed the character. Stepping back lets expect() test that
            // same character for the comma and name its position if it fails.
            --m_pos;
            expect(",");
        }
    }

    JsonArray parseArray() {
        JsonArray array;
        expect("[");
        skipSpace();
        // As with objects, "[]" is settled first; after a comma the loop demands a value, so
        // "[1,]" is refused.
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
            return array;
        }
        for (;;) {
            array.push_back(parseValue());
            skipSpace();
            if (next() == ']')
                return array;
            --m_pos;
            expect(",");
        }
    }

    // Takes an optional minus and decimal digits, with no fraction or exponent. For "1.5" it
    // returns 1 and leaves the dot, which the caller then refuses.
    JsonNumber parseNumber() {
        const std::size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            ++m_pos;
        if (m_pos == start)
            fail("not a value");
        return {std::string(m_text.substr(start, m_pos - start))};
    }

    unsigned hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = next();
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else
                fail("bad \\u escape");
        }
        return value;
    }

    std::u32string parseString() {
        expect("\"");
        std::u32string out;
        for (;;) {
            // Unsigned, because a byte from 80h up would otherwise be negative where char is
            // signed and be refused below as a control character.
            const auto byte = static_cast<unsigned char>(next());
            if (byte == '"')
                return out;
            // Strict JSON forbids these bytes unescaped inside a string, so a line where the
            // encoder left one raw fails here. DEL, 7Fh, is not among them.
            if (byte < 0x20)
                fail("raw control character in a string");
            if (byte == '\\') {
                const char e = next();
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += static_cast<char32_t>(e);
                    break;
                case 'b':
                    out += U'\b';
                    break;
                case 'f':
                    out += U'\f';
                    break;
                case 'n':
                    out += U'\n';
                    break;
                case 'r':
                    out += U'\r';
                    break;
                case 't':
                    out += U'\t';
                    break;
                case 'u':
                    out += static_cast<char32_t>(hex4());
                    break;
                default:
                    fail("unknown escape");
                }
            } else if (byte < 0x80) {
                out += static_cast<char32_t>(byte);
            } else {
                // The lead byte is consumed already; the call takes the rest of its sequence.
                out += utf8Sequence(byte);
            }
        }
    }

    // One UTF-8 sequence after its lead byte; overlong forms and stray bytes refused.
    char32_t utf8Sequence(unsigned char lead) {
        int more = 0;
        char32_t cp = 0;
        // The high bits of the lead byte tell how many bytes follow, its low bits begin the code
        // point. C3h A9h starts with 3, then 3 shifted by 6 joined with 29h gives E9h. A lone
        // continuation byte, 80h to BFh, matches no branch and is refused.
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            cp = lead & 0x07u;
        } else {
            fail("bad UTF-8 lead byte");
        }
        for (int i = 0; i < more; ++i) {
            const auto byte = static_cast<unsigned char>(next());
            if ((byte & 0xC0) != 0x80)
                fail("bad UTF-8 continuation");
            cp = cp << 6 | (byte & 0x3Fu);
        }
        // The smallest code point that needs each number of following bytes; entry 0 just fills
        // the place, since at least one byte follows here. C1h 81h decodes to 41h, which is below
        // 80h and therefore refused as overlong.
        constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[more] || cp > 0x10FFFF)
            fail("overlong or out-of-range UTF-8");
        return cp;
    }

    // A view, so the text must outlive the reader. In readLine() the reader is a temporary that
    // ends before its argument does, and the tree it returns owns its strings.
    std::string_view m_text;
    // Stays at or below the size of the text: each step forward follows a check that the
    // characters are there.
    std::size_t m_pos = 0;
};

JsonValue readLine(const std::string& line) {
    return JsonReader(line).document();
}

// The bytes a JSON string stands for, each code point one byte; fails on one above U+00FF.
std::string bytesOf(const JsonValue& value) {
    std::string bytes;
    // std::get throws if the value isn't a string, so a call also checks the type. An oversized
    // code point is recorded as a failure and the loop goes on with its low byte.
    for (const char32_t cp : std::get<std::u32string>(value.value)) {
        EXPECT_LE(cp, 0xFFu);
        bytes += static_cast<char>(cp);
    }
    return bytes;
}

// Keeps the written order and any repeated key, so comparing the result fixes which fields appear,
// how often and in what order.
std::vector<std::string> keysOf(const JsonValue& value) {
    std::vector<std::string> keys;
    for (const auto& member : std::get<JsonObject>(value.value))
        keys.push_back(member.first);
    return keys;
}

// The encoder is given the time as text, which makes whole lines comparable.
constexpr std::string_view kTime = "2026-12-22T08:15:30.042";

// Builds an event on port 1 with neither a fixed row nor totals, so its line has a null message
// and no totals unless the test adds them.
BusEvent receivedEvent(std::string report, const ValueTables& values) {
    BusEvent event;
    event.port = 1;
    event.direction = Direction::Received;
    // Must come before the move below, which leaves the report's contents unspecified.
    event.explanation = explainReport(report, values);
    event.bytes = std::move(report);
    return event;
}

/// A fixed row with the message `message`, for an event's fixedRow.
StatusRow rowWithMessage(std::string_view message) {
    return StatusRow{"", "", message};
}

// ---- the line as written

TEST(JsonLinesTest, ReceivedReportLineIsExactlyTheSchema) {
    // In 52h the low four bits are coin type 2 and the two bits above them are 01, the tube. The
    // next byte, 06h, is the count of coins in that tube.
    BusEvent event = receivedEvent("08 52 06", ValueTables::assumed());
    event.fixedRow = fixedRowOf(event.bytes);
    EXPECT_EQ(encodeEventLine(event, kTime),
              R"({"time":"2026-12-22T08:15:30.042","port":1,"direction":"received",)"
              R"("raw":"08 52 06","device":"changer","items":[{"kind":"coin_deposited",)"
              R"("text":"coin type 2 (0.25, assumed) deposited, routed to its tube; 6 coins in )"
              R"(its tube","coin_type":2,"routing":"tube","tube_count":6,"value":"0.25",)"
              R"("value_assumed":true}],"message":"Received a Quarter"})");
}

TEST(JsonLinesTest, ItemsCarryOnlyTheFieldsThatApply) {
    // After the validator's 30h come two status bytes, 06h and 09h. B1h is bill type 1 sent to the
    // recycler, 43h holds a count of disabled attempts in its low five bits, and 1Dh 01h begins a
    // file transfer. That makes the five items counted below.
    BusEvent event = receivedEvent("30 06 09 B1 43 1D 01", ValueTables::assumed());
    event.port = 2;
    const JsonValue line = readLine(encodeEventLine(event, kTime));
    // A file-transfer message after POLL items: the report may answer another command.
    EXPECT_EQ(keysOf(line),
              (std::vector<std::string>{"time", "port", "direction", "raw", "device", "items",
                                        "possibly_another_reply", "message"}));
    EXPECT_EQ(std::get<bool>(line.at("possibly_another_reply").value), true);
    EXPECT_EQ(std::get<JsonNumber>(line.at("port").value).text, "2");
    EXPECT_EQ(bytesOf(line.at("device")), "validator");
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(line.at("message").value));
    const auto& items = std::get<JsonArray>(line.at("items").value);
    // Stops here on a wrong count, as the checks below index the items directly.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(keysOf(items[0]), (std::vector<std::string>{"kind", "text", "code"}));
    EXPECT_EQ(bytesOf(items[0].at("kind")), "validator_status");
    EXPECT_EQ(std::get<JsonNumber>(items[1].at("code").value).text, "9");
    EXPECT_EQ(keysOf(items[2]), (std::vector<std::string>{"kind", "text", "bill_type", "routing",
                                                          "value", "value_assumed"}));
    EXPECT_EQ(bytesOf(items[2].at("routing")), "to_recycler");
    EXPECT_EQ(bytesOf(items[2].at("value")), "2.00");
    EXPECT_EQ(std::get<bool>(items[2].at("value_assumed").value), true);
    EXPECT_EQ(keysOf(items[3]), (std::vector<std::string>{"kind", "text", "count", "code"}));
    EXPECT_EQ(bytesOf(items[3].at("kind")), "disabled_attempts");
    EXPECT_EQ(bytesOf(items[4].at("kind")), "file_transfer");
}

TEST(JsonLinesTest, NoValueForAVendTokenOrAnUnknownTypeButTheTokenSaysSo) {
    // Scale factor 5 with 2 decimals makes the coin byte 01h worth 0.05. The next coin byte, FFh,
    // marks a vend token, and the zero that follows leaves coin type 2 without a value.
    std::vector<std::uint8_t> setup{0x03, 0x00, 0x01, 0x05, 0x02, 0x00, 0x03, 0x01, 0xFF};
    // Fills up to the full length of a changer setup; the added zeros stand for coin types without
    // a value.
    setup.resize(23, 0);
    ValueTables tables = ValueTables::assumed();
    // Dereferenced without a test, so the bytes above must form a setup that yields coin values.
    tables.coins = *coinValuesFromSetup(setup);
    const JsonValue line =
        readLine(encodeEventLine(receivedEvent("08 40 00 41 00 42 00", tables), kTime));
    const auto& items = std::get<JsonArray>(line.at("items").value);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(bytesOf(items[0].at("value")), "0.05");
    EXPECT_EQ(std::get<bool>(items[0].at("value_assumed").value), false);
    EXPECT_EQ(keysOf(items[1]), (std::vector<std::string>{"kind", "text", "coin_type", "routing",
                                                          "tube_count", "token"}));
    EXPECT_EQ(std::get<bool>(items[1].at("token").value), true);
    EXPECT_EQ(keysOf(items[2]),
              (std::vector<std::string>{"kind", "text", "coin_type", "routing", "tube_count"}));
    EXPECT_NE(bytesOf(items[1].at("text")).find("vend token"), std::string::npos);
    EXPECT_NE(bytesOf(items[2].at("text")).find("value unknown"), std::string::npos);
}

ValueTables withSetups() {
    // Changer: euro (1978h), coin 2 = 0.25, coin 4 a vend token; validator: assumed.
    std::vector<std::uint8_t> setup{0x03, 0x19, 0x78, 0x05, 0x02, 0x00,
                                    0x07, 0x00, 0x00, 0x05, 0x00, 0xFF};
    // Coin 2's byte is 05h; times the scale factor 5 that is 25, or 0.25 with 2 decimals.
    setup.resize(23, 0);
    ValueTables tables = ValueTables::assumed();
    tables.coins = *coinValuesFromSetup(setup);
    return tables;
}

// Builds a tube status report as hex text: 08h, the full bits with the high byte first, then
// sixteen counts. Tube 6 holds no coins and the others ten each. So 0040h marks the empty tube 6
// as full, which counts as a bad tube, while 0002h marks tube 1 with its ten coins as simply full.
std::string tubeStatus(unsigned fullBits) {
    std::vector<std::uint8_t> bytes{0x08, static_cast<std::uint8_t>(fullBits >> 8),
                                    static_cast<std::uint8_t>(fullBits)};
    for (std::uint8_t count = 0; count < 16; ++count)
        bytes.push_back(count == 6 ? 0 : 10);
    return hexBytes(std::string(bytes.begin(), bytes.end()));
}

struct ReadableCase {
    const char* name;
    std::string report;
    // True takes the coin values from withSetups(), false the assumed ones.
    bool withSetups;
    std::vector<std::string> present; // each is in the line
    std::vector<std::string> absent;  // none of these is
};

class ReadableLineTest : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableLineTest, SaysWhatAPersonReads) {
    const auto& c = GetParam();
    const std::string line = encodeEventLine(
        receivedEvent(c.report, c.withSetups ? withSetups() : ValueTables::assumed()), kTime);
    readLine(line); // valid JSON
    for (const std::string& part : c.present)
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
    for (const std::string& part : c.absent)
        EXPECT_EQ(line.find(part), std::string::npos) << part << " in " << line;
}

// The parts are searched for in the encoded line, so their quotes and order count, and a closing
// brace in a part also proves that no field follows. F2h is a manual dispense of 7 coins of type 2
// and 14h is 20 left in the tube; 7 times 0.25 gives the 1.75. The setup case reports feature
// level 1 and is not adopted, whereas a first byte of 1Dh makes a long report a file transfer
// rather than a setup.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadableLineTest,
    ::testing::Values(
        ReadableCase{"VendToken",
                     "08 54 03",
                     true,
                     {R"("coin_type":4,)", R"("token":true)"},
                     {R"("value")"}},
        ReadableCase{"ManualDispenseTotal",
                     "08 F2 14",
                     false,
                     {R"("count":7,"tube_count":20,"value":"0.25","value_assumed":true,)"
                      R"("total":"1.75"})",
                      "1.75 in all"},
                     {R"("currency")"}},
        ReadableCase{"CurrencyOfASetupValue",
                     "08 52 06",
                     true,
                     {R"("value":"0.25","value_assumed":false,"currency":"1978"})"},
                     {R"("token")"}},
        ReadableCase{"BadTube",
                     tubeStatus(0x0040),
                     false,
                     {R"("coin_type":6,"tube_count":0,"bad_tube":true})", "a bad tube"},
                     {}},
        ReadableCase{
            "FullTubeWithCoinsIsNoBadTube", tubeStatus(0x0002), false, {", full\""}, {"bad_tube"}},
        ReadableCase{"PossiblyAnotherReply",
                     "30 81 64",
                     false,
                     {R"(],"possibly_another_reply":true,"message":null})"},
                     {}},
        ReadableCase{"PollReply", "30 80 09", false, {}, {"possibly_another_reply"}},
        ReadableCase{
            "SetupNotAdopted",
            "08 01 23 45 67 42 00 03 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01",
            false,
            {R"("kind":"setup",)", R"(not adopted: feature level 1)", R"("adopted":false})"},
            {}},
        ReadableCase{"FileTransferOfSetupLength",
                     "08 1D 00 01 05 05 05 05 05 05 05 05 05 05 05 05 05 05 05 05 05 05 05",
                     false,
                     {R"("kind":"file_transfer",)"},
                     {"setup", "possibly_another_reply"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonLinesTest, TotalsFollowTheItemsOneACurrency) {
    BusEvent event = receivedEvent("30 80", ValueTables::assumed());
    // The currency and the two flags decide the source text: no currency and no flags reads as
    // assumed values, the first flag adds the changer and the second the validator. Amounts are
    // text already and are written as given, "1000" without decimals.
    event.totals = {{std::nullopt, false, false, "1.25"},
                    {0x1978, true, true, "0.20"},
                    {0x1643, false, true, "1000"}};
    const std::string line = encodeEventLine(event, kTime);
    EXPECT_NE(line.find(R"(}],"totals":[{"currency":null,"source":"assumed values",)"
                        R"("secure":"1.25"},{"currency":"1978","source":"currency 1978h, )"
                        R"(changer and validator SETUP","secure":"0.20"},{"currency":"1643",)"
                        R"("source":"currency 1643h, validator SETUP","secure":"1000"}],)"
                        R"("message":null})"),
              std::string::npos)
        << line;
    // A frame sent has neither.
    event.direction = Direction::Sent;
    // Set by hand while the totals are still in place, so that both fields would appear if the
    // direction didn't suppress them.
    event.explanation.possiblyOtherReply = true;
    EXPECT_EQ(encodeEventLine(event, kTime).find("totals"), std::string::npos);
    EXPECT_EQ(encodeEventLine(event, kTime).find("possibly"), std::string::npos);
}

TEST(JsonLinesTest, FrameSentIsWrittenInHexWithItsExplanation) {
    BusEvent event;
    event.port = 1;
    event.direction = Direction::Sent;
    // The frame is binary, and the line shows it as spaced hex pairs. A received report is hex
    // text from the start and goes into "raw" as it is.
    event.bytes = std::string(kPeripheralIdFrame);
    event.explanation.device = Device::Cashless1;
    event.explanation.items = explainFrame(kPeripheralIdFrame).items;
    const std::string text = encodeEventLine(event, "2026-12-22T08:15:31.000");
    EXPECT_NE(text.find(R"("direction":"sent")"), std::string::npos);
    EXPECT_NE(text.find(R"("raw":"09 5A 51 52 00 00 00 00 00 00 00 00 00 00 00 01 )"
                        R"(4B 4F 52 56 45 58 00 00 00 00 00 00 00 01","device":"cashless1")"),
              std::string::npos);
    const JsonValue line = readLine(text);
    const auto& items = std::get<JsonArray>(line.at("items").value);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(keysOf(items[0]), (std::vector<std::string>{"kind", "text", "code"}));
    EXPECT_EQ(bytesOf(items[0].at("kind")), "cashless_reply");
    // rfind() with position 0 tests whether the text begins with this part. The quotes are plain
    // here because the reader has already removed their escapes.
    EXPECT_EQ(bytesOf(items[0].at("text")).rfind("PERIPHERAL ID: manufacturer \"ZQR\"", 0), 0u);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(line.at("message").value));
}

TEST(JsonLinesTest, MessageIsTheFixedLineByteForByte) {
    // The fixed text ends in a space, which has to survive the encoding too.
    BusEvent event = receivedEvent("08 90 00", ValueTables::assumed());
    event.fixedRow = fixedRowOf(event.bytes);
    EXPECT_EQ(bytesOf(readLine(encodeEventLine(event, kTime)).at("message")),
              "Dispensing Nickel - Code (08 90 00) ");
    // Holds a quote, a backslash, a byte above 7Fh and a control character, so each way of writing
    // a byte is used at least once.
    const std::string message = "Communications Error, \"quoted\" \\ \xE9\x01 - 5"s;
    const StatusRow row = rowWithMessage(message);
    // The event is given the address of the local row, which must therefore live until the line is
    // encoded.
    event.fixedRow = {nullptr, &row};
    EXPECT_EQ(bytesOf(readLine(encodeEventLine(event, kTime)).at("message")), message);
}

// ---- raw bytes: every value round-trips

std::string expectedEscape(unsigned byte) {
    static const char digits[] = "0123456789ABCDEF";
    if (byte == '"')
        return "\\\"";
    if (byte == '\\')
        return "\\\\";
    if (byte < 0x20 || byte == 0x7F)
        return "\\u00"s + digits[byte >> 4] + digits[byte & 0x0F];
    if (byte < 0x80)
        return std::string(1, static_cast<char>(byte));
    return {static_cast<char>(0xC0 | byte >> 6), static_cast<char>(0x80 | (byte & 0x3F))};
}

TEST(JsonLinesTest, EveryByteValueIsWrittenAsItsCodePointAndReadsBack) {
    // Wider than a byte, since an unsigned char could not reach 256 and the loop would not end.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string raw(1, static_cast<char>(byte));
        EXPECT_EQ(jsonBytesString(raw), "\"" + expectedEscape(byte) + "\"") << byte;
        // Left at its default direction, the event has its bytes written unchanged instead of as
        // hex.
        BusEvent event;
        event.bytes = raw;
        const std::string line = encodeEventLine(event, kTime);
        // Each event must stay on one line, so even the byte 0Ah may not appear raw.
        EXPECT_EQ(line.find('\n'), std::string::npos) << byte;
        EXPECT_EQ(bytesOf(readLine(line).at("raw")), raw) << byte;
    }
}

TEST(JsonLinesTest, AllByteValuesInOneRawRoundTrip) {
    std::string raw;
    // Ascending, then descending, so bytes meet different neighbours. The second round puts C0h
    // right before BFh, which resembles a UTF-8 pair but must come back as two separate bytes.
    for (unsigned round = 0; round < 2; ++round)
        for (unsigned byte = 0; byte < 256; ++byte)
            raw += static_cast<char>(round == 0 ? byte : 255 - byte);
    BusEvent event;
    event.bytes = raw;
    const StatusRow row = rowWithMessage(raw);
    event.fixedRow = {nullptr, &row};
    const JsonValue line = readLine(encodeEventLine(event, kTime));
    EXPECT_EQ(bytesOf(line.at("raw")), raw);
    EXPECT_EQ(bytesOf(line.at("message")), raw);
    EXPECT_EQ(jsonBytesString(""), "\"\"");
}

// ---- the names of the format

TEST(JsonLinesTest, NamesAreThoseOfTheFormat) {
    // These tables are written out by hand, so renaming a kind, routing or device in the output
    // fails here. A new enumerator is not covered until a row is added for it.
    const std::vector<std::pair<ItemKind, std::string>> kinds{
        {ItemKind::CoinDeposited, "coin_deposited"},
        {ItemKind::CoinDispensedManually, "coin_dispensed_manually"},
        {ItemKind::Slugs, "slugs"},
        {ItemKind::ChangerStatus, "changer_status"},
        {ItemKind::Bill, "bill"},
        {ItemKind::ValidatorStatus, "validator_status"},
        {ItemKind::DisabledAttempts, "disabled_attempts"},
        {ItemKind::RecyclerStatus, "recycler_status"},
        {ItemKind::FileTransfer, "file_transfer"},
        {ItemKind::Setup, "setup"},
        {ItemKind::TubeStatus, "tube_status"},
        {ItemKind::Identification, "identification"},
        {ItemKind::CashlessReply, "cashless_reply"},
        {ItemKind::Truncated, "truncated"},
        {ItemKind::Unrecognised, "unrecognised"}};
    for (const auto& [kind, name] : kinds)
        EXPECT_EQ(itemKindName(kind), name);
    const std::vector<std::pair<Routing, std::string>> routings{
        {Routing::CashBox, "cash_box"},
        {Routing::Tube, "tube"},
        {Routing::NotUsed, "not_used"},
        {Routing::Reject, "reject"},
        {Routing::Stacked, "stacked"},
        {Routing::Escrow, "escrow"},
        {Routing::Returned, "returned"},
        {Routing::ToRecycler, "to_recycler"},
        {Routing::DisabledRejected, "disabled_rejected"},
        {Routing::ToRecyclerManual, "to_recycler_manual"},
        {Routing::DispensedManually, "dispensed_manually"},
        {Routing::RecyclerToCashBox, "recycler_to_cash_box"}};
    for (const auto& [routing, name] : routings)
        EXPECT_EQ(routingName(routing), name);
    const std::vector<std::pair<Device, std::string>> devices{{Device::Changer, "changer"},
                                                              {Device::Validator, "validator"},
                                                              {Device::Cashless1, "cashless1"},
                                                              {Device::Cashless2, "cashless2"},
                                                              {Device::Unknown, "unknown"}};
    for (const auto& [device, name] : devices)
        EXPECT_EQ(deviceName(device), name);
}

// The reader itself refuses what is not strict JSON, so a passing round trip means something.
TEST(JsonLinesTest, TestReaderRefusesBrokenText) {
    // In order: a raw control character, an overlong sequence, an object left open, an unknown
    // escape, a stray continuation byte and text after the value. Each ends in the reader's
    // fail(), whose std::runtime_error is the type expected here; an out_of_range from at() would
    // not match.
    for (const std::string& bad : {"{\"a\":\"\x01\"}"s, "{\"a\":\"\xC1\x81\"}"s, "{\"a\":1"s,
                                   "{\"a\":\"\\q\"}"s, "{\"a\":\"\x80\"}"s, "{} x"s})
        EXPECT_THROW(readLine(bad), std::runtime_error) << bad;
}

} // namespace
} // namespace korvex
