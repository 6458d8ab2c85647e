/*
 * Copies a text byte by byte and escapes what could act on a terminal. A valid multi-byte UTF-8
 * sequence is recognised first and copied whole, so that its continuation bytes, which can lie in
 * 80h-9Fh, are not taken for C1 controls.
 */
#include "bus/printable_text.h"

#include "bus/hex_digits.h"

namespace korvex {

namespace {

void appendEscaped(std::string& out, unsigned char byte) {
    out += "\\x";
    appendHexByte(out, byte);
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

/// The length of the well-formed UTF-8 sequence of two to four bytes at the start of `text`
/// that encodes no C1 control, or 0.
std::size_t safeSequenceLength(std::string_view text) {
    // Reads the first byte unchecked, so `text` must not be empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    // C0h and C1h could begin only overlong forms, and F5h upward lies beyond U+10FFFF, so these
    // leads get no length.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i])))
            return 0;
    }
    if (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0)
        return 0;
    return length;
}

} // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            if (const std::size_t length = safeSequenceLength(text.substr(i))) {
                out += text.substr(i, length);
                i += length;
                continue;
            }
        }
        // For C2 85 this escapes C2 alone; the next turn meets 85 and escapes it too, giving
        // \xC2\x85. A stray byte such as E9h is copied as it is.
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0) ||
            (byte == 0xC2 && i + 1 < text.size() &&
             static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(text[i + 1]) < 0xA0))
            appendEscaped(out, byte);
        else
            out += static_cast<char>(byte);
        ++i;
    }
    return out;
}

} // namespace korvex
