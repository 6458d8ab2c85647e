/*
 * Reads a recording in one of three forms (pcapng, korvex's events file or capture lines) into the
 * list of reports to replay. `readRecording` picks the reader from the first bytes. Each reader
 * walks its blocks or lines, turns the time stamp into nanoseconds from the epoch and hands port,
 * time and bytes to a `Collected`, which keeps one port's reports with times relative to the
 * first. The first malformed block or line ends the reading with an error naming its place, and
 * the reports gathered so far are dropped.
 */
#include "bus/recording_reader.h"

#include "bus/capture_format.h"
#include "bus/hex_digits.h"
#include "bus/mdb_pcapng.h"
#include "bus/pcapng_blocks.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

namespace korvex {

namespace {

using std::chrono::nanoseconds;

/// The reports of one port, made relative to the first as they are added.
class Collected {
public:
    // The first report added fixes both the port and time zero; reports of other ports are then
    // dropped without an error.
    void add(int port, nanoseconds time, std::string bytes) {
        if (m_reports.empty()) {
            m_port = port;
            m_first = time;
        }
        if (port != m_port)
            return;
        nanoseconds offset = time - m_first;
        // Keeps the offsets from running backwards when the recorded clock was set back. Reports
        // at 100, 300 and 200 ms get the offsets 0, 200 and 200 ms.
        if (!m_reports.empty() && offset < m_reports.back().offset)
            offset = m_reports.back().offset;
        m_reports.push_back(ReplayReport{offset, std::move(bytes)});
    }

    ParseResult<std::vector<ReplayReport>> take() {
        if (m_reports.empty())
            return ParseError{"the recording holds no report"};
        // Moves the list out, so a `Collected` is good for one call at the end of reading.
        return std::move(m_reports);
    }

private:
    std::vector<ReplayReport> m_reports;
    int m_port = 0;
    nanoseconds m_first{0};
};

// Reads a field of fixed width. The number must fill the whole field: "1x" in a field of two stops
// after one character and is refused. `value` can be changed even when the result is false.
bool readNumber(std::string_view text, std::size_t at, std::size_t length, int& value) {
    if (at + length > text.size())
        return false;
    const char* first = text.data() + at;
    const auto [rest, error] = std::from_chars(first, first + length, value);
    return error == std::errc() && rest == first + length;
}

/// "YYYY-MM-DDTHH:MM:SS.mmm" as a count from the epoch, the zone left as it is.
std::optional<nanoseconds> stampTime(std::string_view stamp) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    // The length is compared first, which keeps the fixed indexes after it within the text.
    if (stamp.size() != kCaptureTimestampLength || stamp[4] != '-' || stamp[7] != '-' ||
        stamp[10] != 'T' || stamp[13] != ':' || stamp[16] != ':' || stamp[19] != '.' ||
        !readNumber(stamp, 0, 4, year) || !readNumber(stamp, 5, 2, month) ||
        !readNumber(stamp, 8, 2, day) || !readNumber(stamp, 11, 2, hour) ||
        !readNumber(stamp, 14, 2, minute) || !readNumber(stamp, 17, 2, second) ||
        !readNumber(stamp, 20, 3, milli))
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // From the epoch to 2200: a count of nanoseconds holds those and their differences.
    if (!date.ok() || year < 1970 || year > 2200 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // Since the zone is ignored, the count serves for differences between stamps.
    // "1970-01-02T00:00:01.500" gives 86400 + 1.5 s.
    return std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
           std::chrono::minutes(minute) + std::chrono::seconds(second) +
           std::chrono::milliseconds(milli);
}

/// Calls `line` with each line (its line end left off) and its number from 1; stops at the
/// first error it gives.
template <typename Line> std::optional<ParseError> eachLine(std::string_view content, Line line) {
    std::size_t number = 0;
    while (!content.empty()) {
        ++number;
        const std::size_t end = content.find('\n');
        std::string_view text = content.substr(0, end);
        // The last line may lack its line end; then the rest of the content is taken and the loop
        // ends.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        // Empty lines are skipped but have been counted, so the number in an error matches what an
        // editor shows.
        if (text.empty())
            continue;
        if (std::optional<std::string> error = line(text)) {
            return ParseError{"line " + std::to_string(number) + ": " + *error};
        }
    }
    return std::nullopt;
}

// A line that does not parse ends the reading, while one that parses but fails `boardTextBytes` is
// passed over.
ParseResult<std::vector<ReplayReport>> readCaptureFile(std::string_view content) {
    Collected collected;
    const auto error = eachLine(content, [&](std::string_view text) -> std::optional<std::string> {
        ParseResult<CaptureRecord> record = parseCaptureLine(text);
        if (!record)
            return record.error();
        const std::optional<nanoseconds> time = stampTime(record->timestamp);
        if (!time)
            return "the time stamp is not a date and time";
        std::string_view bytes = record->bytes;
        int port = 1;
        // The recorder's lines of several ports carry "[N] " after the time stamp.
        if (bytes.size() > 3 && bytes[0] == '[') {
            const std::size_t close = bytes.find("] ");
            // For "[12] " the bracket closes at index 3, so the number is the 2 characters from
            // index 1. When the brackets hold no plain number, the text keeps them.
            if (close != std::string_view::npos && readNumber(bytes, 1, close - 1, port))
                bytes.remove_prefix(close + 2);
        }
        if (boardTextBytes(bytes))
            collected.add(port, *time, std::string(bytes));
        return std::nullopt;
    });
    if (error)
        return *error;
    return collected.take();
}

/// Takes `prefix` off the front of `text`; false when it does not start with it.
bool take(std::string_view& text, std::string_view prefix) {
    // `text` is left untouched on a mismatch, so callers can try one prefix after another.
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

/// Reads a JSON string literal of bytes (bus/json_lines.h: each code point U+0000-U+00FF a
/// byte) off the front of `text`.
std::optional<std::string> takeByteString(std::string_view& text) {
    // On success `text` stands just after the closing quote. On failure it may be partly consumed,
    // so the caller has to give up on the line.
    if (!take(text, "\""))
        return std::nullopt;
    std::string bytes;
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        text.remove_prefix(1);
        if (c == '"')
            return bytes;
        if (c == '\\') {
            if (text.empty())
                return std::nullopt;
            const char escape = text.front();
            text.remove_prefix(1);
            static constexpr std::string_view kSimple = "\"\\/bfnrt";
            static constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
            // The two strings run in parallel: the letter n is at index 5 of `kSimple`, and index
            // 5 of `kMeaning` is the line feed.
            if (const std::size_t at = kSimple.find(escape); at != std::string_view::npos) {
                bytes += kMeaning[at];
                continue;
            }
            unsigned value = 0;
            if (escape != 'u' || text.size() < 4 ||
                std::from_chars(text.data(), text.data() + 4, value, 16).ptr != text.data() + 4 ||
                value > 0xFF)
                return std::nullopt;
            text.remove_prefix(4);
            bytes += static_cast<char>(value);
            continue;
        }
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        // U+0080-U+00FF in UTF-8: C2 or C3 and one continuation byte.
        if ((c != 0xC2 && c != 0xC3) || text.empty())
            return std::nullopt;
        const auto next = static_cast<unsigned char>(text.front());
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        text.remove_prefix(1);
        // The low two bits of the lead become the top two of the byte: C3 A9 gives C0h | 29h =
        // E9h.
        bytes += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
    }
    // The text ended before a closing quote.
    return std::nullopt;
}

// Matches the literal text of korvex's own events, key order and spacing included, and is no
// general JSON reader: the same object with a space after a colon is refused. What follows the raw
// string is not looked at.
ParseResult<std::vector<ReplayReport>> readEventsFile(std::string_view content) {
    Collected collected;
    const auto error = eachLine(content, [&](std::string_view text) -> std::optional<std::string> {
        constexpr std::string_view kNotEvent = "not an event of korvex's events file";
        if (!take(text, "{\"time\":\"") || text.size() < kCaptureTimestampLength)
            return std::string(kNotEvent);
        const std::optional<nanoseconds> time = stampTime(text.substr(0, kCaptureTimestampLength));
        text.remove_prefix(kCaptureTimestampLength);
        int port = 0;
        if (!time || !take(text, "\",\"port\":"))
            return std::string(kNotEvent);
        const auto [rest, failed] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (failed != std::errc())
            return std::string(kNotEvent);
        text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
        // A recording gap's entry, and frames sent, are no reports.
        if (take(text, ",\"dropped\":") || take(text, ",\"direction\":\"sent\""))
            return std::nullopt;
        if (!take(text, ",\"direction\":\"received\",\"raw\":"))
            return std::string(kNotEvent);
        std::optional<std::string> raw = takeByteString(text);
        if (!raw)
            return "its raw bytes are not a string of korvex's form";
        collected.add(port, *time, std::move(*raw));
        return std::nullopt;
    });
    if (error)
        return *error;
    return collected.take();
}

// The caller must have checked that 4 bytes lie at `at`. The cast to unsigned char keeps bytes of
// 80h and more from being sign-extended over the higher bits.
std::uint32_t get32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

std::uint16_t get16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

struct Interface {
    /// A time stamp counts units of 10^-resolution s (if_tsresol; microseconds unless given).
    int resolution = 6;
};

/// Calls `option` with each option's code and value in `options`; false when they run over.
template <typename Option> bool eachOption(std::string_view options, Option option) {
    std::size_t at = 0;
    while (at + 4 <= options.size()) {
        const std::uint16_t code = get16(options, at);
        const std::uint16_t length = get16(options, at + 2);
        // Code 0 is opt_endofopt; bytes after it are ignored.
        if (code == 0)
            return true;
        if (at + 4 + length > options.size())
            return false;
        option(code, options.substr(at + 4, length));
        // Steps over the 4-byte header and the value rounded up to 4 bytes: a length of 5 advances
        // by 4 + 8 = 12.
        at += 4 + ((length + 3u) & ~3u);
    }
    return at == options.size();
}

/// The time stamp in nanoseconds; nullopt when that does not fit (centuries past 2262).
std::optional<nanoseconds> stampNanos(std::uint64_t stamp, int resolution) {
    // The scale is 10^(9 - resolution): 1000 for microseconds, so stamp 1500000 becomes 1500000000
    // ns. Dividing the limit by the scale tests for overflow before the multiplication can happen.
    // `resolution` must be 0 to 9.
    std::uint64_t scale = 1;
    for (int i = resolution; i < 9; ++i)
        scale *= 10;
    if (stamp > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / scale)
        return std::nullopt;
    return nanoseconds(static_cast<std::int64_t>(stamp * scale));
}

// Walks the blocks by their total length; types it does not handle are stepped over once their
// length has been checked.
ParseResult<std::vector<ReplayReport>> readPcapng(std::string_view content) {
    Collected collected;
    std::vector<Interface> interfaces;
    std::size_t at = 0;
    while (at < content.size()) {
        const std::string where = "byte " + std::to_string(at) + ": ";
        // 12 bytes are the smallest block, and they make the reads at offsets 4 and 8 below valid.
        if (content.size() - at < 12)
            return ParseError{where + "a block cut short"};
        const std::uint32_t type = get32(content, at);
        // Tested before the length is used, because the length of a big-endian section would be
        // read with its bytes reversed.
        if (type == pcapng::kSectionHeaderType && get32(content, at + 8) != pcapng::kByteOrderMagic)
            return ParseError{where + "not a little-endian pcapng section"};
        const std::uint32_t length = get32(content, at + 4);
        // The order matters: the closing copy of the length is read only after the length is known
        // to be at least 12 and within the content.
        if (length < 12 || length % 4 != 0 || length > content.size() - at ||
            get32(content, at + length - 4) != length)
            return ParseError{where + "a block of a wrong length"};
        const std::string_view body = content.substr(at + 8, length - 12);
        if (type == pcapng::kSectionHeaderType) {
            // Interface numbers start again from 0 in each section. The collected reports stay, so
            // interface 0 of a later section continues port 1.
            interfaces.clear();
        } else if (type == pcapng::kInterfaceDescriptionType) {
            if (body.size() < 8 || get16(body, 0) != kLinkTypeMdb)
                return ParseError{where + "an interface of another link type than MDB (300)"};
            Interface interface;
            bool known = true;
            eachOption(body.substr(8), [&](std::uint16_t code, std::string_view value) {
                if (code == pcapng::kIfTsresol && value.size() == 1) {
                    // In pcapng a set top bit means a power of two instead of ten. Such a byte is
                    // 128 or more, so the limit of 9 refuses it as well.
                    interface.resolution = static_cast<unsigned char>(value[0]);
                    known = interface.resolution <= 9;
                }
            });
            if (!known)
                return ParseError{where + "a time stamp resolution other than 10^-N s, N <= 9"};
            interfaces.push_back(interface);
        } else if (type == pcapng::kEnhancedPacketType) {
            if (body.size() < 20)
                return ParseError{where + "a packet block cut short"};
            const std::uint32_t interface = get32(body, 0);
            const std::uint32_t captured = get32(body, 12);
            // The subtraction cannot wrap, as the body has at least 20 bytes here.
            if (interface >= interfaces.size() || captured > body.size() - 20)
                return ParseError{where + "a packet of no interface, or longer than its block"};
            const std::uint64_t stamp =
                static_cast<std::uint64_t>(get32(body, 4)) << 32 | get32(body, 8);
            const std::string_view data = body.substr(20, captured);
            bool outbound = false;
            bool asReceived = false;
            // Block lengths are multiples of 4, so the space after the 20 fixed bytes is too.
            // Rounding `captured` up therefore cannot pass the end of the body, and `substr` does
            // not throw.
            eachOption(body.substr(20 + ((captured + 3u) & ~3u)),
                       [&](std::uint16_t code, std::string_view value) {
                           // The low two bits of epb_flags hold the direction, 2 being outbound. A
                           // packet without flags counts as inbound.
                           if (code == pcapng::kEpbFlags && value.size() == 4)
                               outbound = (get32(value, 0) & 3) == 2;
                           if (code == pcapng::kOptComment && value == kNotBoardTextComment)
                               asReceived = true;
                       });
            // Other packets, such as outbound ones, are passed over without an error. The message
            // starts at the fourth byte; the third is not read.
            if (!outbound && data.size() >= 3 && data[0] == '\0' &&
                static_cast<unsigned char>(data[1]) == kMdbFromPeripheral) {
                std::string_view message = data.substr(3);
                std::string bytes;
                // A packet with the `kNotBoardTextComment` comment holds the report's bytes as
                // they came. Otherwise the message loses its last byte and is written as hex text,
                // so 10 09 19 is handed on as 10 09. A message of one byte gives no report.
                if (asReceived)
                    bytes = std::string(message);
                else if (message.size() >= 2)
                    bytes = hexBytes(message.substr(0, message.size() - 1));
                const std::optional<nanoseconds> time =
                    stampNanos(stamp, interfaces[interface].resolution);
                if (!time)
                    return ParseError{where + "a time stamp after the year 2262"};
                // Ports count from 1 and interfaces from 0, so interface 0 becomes port 1.
                if (!bytes.empty())
                    collected.add(static_cast<int>(interface) + 1, *time, std::move(bytes));
            }
        }
        at += length;
    }
    return collected.take();
}

} // namespace

// Goes by the content, not by a file name. The section header type reads the same in either byte
// order, so a big-endian pcapng also reaches `readPcapng` and gets that reader's reason. Empty
// content falls through to the capture reader, which answers that the recording holds no report.
ParseResult<std::vector<ReplayReport>> readRecording(std::string_view content) {
    if (content.size() >= 4 && get32(content, 0) == pcapng::kSectionHeaderType)
        return readPcapng(content);
    if (!content.empty() && content.front() == '{')
        return readEventsFile(content);
    return readCaptureFile(content);
}

} // namespace korvex
