#include "ui/display_text.h"

#include "bus/hex_digits.h"

#include <QStringList>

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
        else if (byte >= 0x80 && byte < 0xA0)
            // C1 controls have no pictures; as characters a terminal or a pasted copy would
            // act on them.
            text += QLatin1String("\\x") + QChar(kHexDigits[byte >> 4]) +
                    QChar(kHexDigits[byte & 0x0F]);
        else
            text += QChar(byte);
    }
    return text;
}

QFont withControlPictures(const QFont& font) {
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    const QString pictures = QString::fromLatin1(kControlPictureFamily);
    if (families.contains(pictures, Qt::CaseInsensitive))
        return font;
    families << pictures;
    QFont result = font;
    result.setFamilies(families);
    return result;
}

} // namespace korvex
