/*
 * Converts stored bytes to row text and extends a font to draw the control pictures in it.
 */
#include "ui/display_text.h"

#include "bus/shown_bytes.h"

#include <QStringList>

namespace korvex {

QString displayText(std::string_view bytes) {
    const std::string shown = shownBytes(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QFont withControlPictures(const QFont& font) {
    QStringList families = font.families();
    // With an empty list, setFamilies() would be given the fallback alone and the font would lose
    // its own family.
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
