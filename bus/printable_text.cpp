#include "bus/printable_text.h"

#include "bus/hex_digits.h"

namespace korvex {

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            appendHexByte(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace korvex
