#pragma once

#include <string>
#include <string_view>

namespace korvex {

/// The upper-case hex digits, each at its value.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";
static_assert(kHexDigits.size() == 16);

/// Appends the two upper-case hex digits of `byte` ("0A", "FF").
inline void appendHexByte(std::string& out, unsigned char byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

/// Hex form of a byte string, upper-case pairs separated by single spaces ("09 5A 00").
inline std::string hexBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (!text.empty())
            text += ' ';
        appendHexByte(text, static_cast<unsigned char>(c));
    }
    return text;
}

} // namespace korvex
