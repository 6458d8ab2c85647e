/*
 * Copies text byte by byte into a new string, spelling control bytes out in hex.
 */
#include "printable_text.h"

namespace korvex::record {

std::string printable(std::string_view text) {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            // High digit first: 0x1B gives 1, then B.
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace korvex::record
