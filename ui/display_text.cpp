#include "display_text.h"

namespace korvex {

QString displayText(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20)
            text += QChar(0x2400 + byte);
        else if (byte == 0x7F)
            text += QChar(0x2421);
        else
            text += QChar(byte);
    }
    return text;
}

} // namespace korvex
