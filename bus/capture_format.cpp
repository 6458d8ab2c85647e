/*
 * Turns raw bytes into one line of printable text and back. appendCaptureBytes() does the escaping
 * and escapeCaptureBytes() wraps it; unescapeCaptureBytes() reverses it and stops at the first
 * error. parseCaptureLine() checks the time stamp, then leaves the rest of the line to the
 * unescaping and passes its error on.
 */
#include "bus/capture_format.h"

#include "bus/hex_digits.h"

#include <cstddef>
#include <optional>

namespace korvex {

namespace {

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "YYYY-MM-DDTHH:MM:SS.mmm": digits everywhere but at the separators.
bool isTimestamp(std::string_view text) {
    // A 0 in the shape stands for a digit; the other characters must match as they are. Values are
    // not checked: month 99 passes.
    constexpr std::string_view kShape = "0000-00-00T00:00:00.000";
    static_assert(kShape.size() == kCaptureTimestampLength);
    if (text.size() != kShape.size())
        return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == '0' ? !isDigit(text[i]) : text[i] != kShape[i])
            return false;
    }
    return true;
}

std::string at(std::size_t position) {
    return " at character " + std::to_string(position + 1);
}

} // namespace

void appendCaptureBytes(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        // Doubling keeps the text unambiguous: the two bytes `\` and `n` become `\\n`, which reads
        // back as those two and not as LF.
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte >= 0x20 && byte <= 0x7E) {
                out += c;
            } else {
                // The number of digits is fixed at two, so a digit that follows is not swallowed:
                // byte 0x01 and then `2` give `\x012`.
                out += "\\x";
                appendHexByte(out, byte);
            }
        }
    }
}

std::string escapeCaptureBytes(std::string_view bytes) {
    std::string out;
    appendCaptureBytes(out, bytes);
    return out;
}

ParseResult<std::string> unescapeCaptureBytes(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            std::string hex;
            appendHexByte(hex, byte);
            return ParseError{"byte 0x" + hex + " is not printable ASCII" + at(i)};
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // From here `i` is at the character after the backslash, which is why the errors below
        // point at `i - 1`.
        if (++i == escaped.size())
            return ParseError{"a lone \\ at the end"};
        switch (escaped[i]) {
        case '\\':
            out += '\\';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Counts the x and its two digits: for `\x4` the size is 3 and `i` is 1, so 2 remain
            // and the digits are not read.
            const bool twoFollow = escaped.size() - i >= 3;
            const auto high = twoFollow ? hexValue(escaped[i + 1]) : std::nullopt;
            const auto low = twoFollow ? hexValue(escaped[i + 2]) : std::nullopt;
            if (!high || !low)
                return ParseError{"\\x needs two hex digits" + at(i - 1)};
            out += static_cast<char>(*high * 16 + *low);
            i += 2;
            break;
        }
        default:
            return ParseError{"unknown escape \\" + std::string(1, escaped[i]) + at(i - 1)};
        }
    }
    return out;
}

ParseResult<CaptureRecord> parseCaptureLine(std::string_view line) {
    const std::string_view timestamp = line.substr(0, kCaptureTimestampLength);
    // The length test comes first because it guards the index. A stamp and a space with nothing
    // after them pass and give empty bytes.
    if (line.size() <= kCaptureTimestampLength || line[kCaptureTimestampLength] != ' ' ||
        !isTimestamp(timestamp))
        return ParseError{"the line does not start with a time stamp YYYY-MM-DDTHH:MM:SS.mmm "
                          "and a space"};
    auto bytes = unescapeCaptureBytes(line.substr(kCaptureTimestampLength + 1));
    // The position in the error counts from the start of the byte part: a bad first byte is
    // reported at character 1, though it is the line's 25th.
    if (!bytes)
        return ParseError{bytes.error()};
    return CaptureRecord{std::string(timestamp), std::move(*bytes)};
}

} // namespace korvex
