#include "capture_format.h"

#include <cstddef>

namespace korvex {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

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

} // namespace

std::string escapeCaptureBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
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
                out += "\\x";
                out += kHexDigits[byte >> 4];
                out += kHexDigits[byte & 0x0F];
            }
        }
    }
    return out;
}

std::optional<std::string> unescapeCaptureBytes(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == escaped.size())
            return std::nullopt;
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
            if (escaped.size() - i < 3)
                return std::nullopt;
            const auto high = hexValue(escaped[i + 1]);
            const auto low = hexValue(escaped[i + 2]);
            if (!high || !low)
                return std::nullopt;
            out += static_cast<char>(*high * 16 + *low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::optional<CaptureRecord> parseCaptureLine(std::string_view line) {
    if (line.size() <= kCaptureTimestampLength || line[kCaptureTimestampLength] != ' ')
        return std::nullopt;
    const std::string_view timestamp = line.substr(0, kCaptureTimestampLength);
    if (!isTimestamp(timestamp))
        return std::nullopt;
    auto bytes = unescapeCaptureBytes(line.substr(kCaptureTimestampLength + 1));
    if (!bytes)
        return std::nullopt;
    return CaptureRecord{std::string(timestamp), std::move(*bytes)};
}

} // namespace korvex
