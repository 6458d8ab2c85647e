/*
 * Turns raw bytes into one row of UTF-8 text, choosing a visible form byte by byte and encoding
 * it.
 */
#include "bus/shown_bytes.h"

#include "bus/hex_digits.h"

namespace korvex {

namespace {

// Covers code points up to 0xFFFF: 0xE9 becomes C3 A9, and 0x240D, the picture for CR, becomes E2
// 90 8D.
void appendCodePoint(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

std::string shownBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the control
        // character test below.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            appendCodePoint(out, 0x2400 + byte);
        } else if (byte == 0x7F) {
            appendCodePoint(out, 0x2421);
        } else if (byte >= 0x80 && byte < 0xA0) {
            out += "\\x";
            appendHexByte(out, byte);
        } else {
            appendCodePoint(out, byte);
        }
    }
    return out;
}

} // namespace korvex
