/*
 * Builds the texts of the two Help boxes, with a bare carriage return as the line end throughout.
 */
#include "ui/help_texts.h"

#include <QStringList>

namespace korvex {

namespace {

const QChar kCarriageReturn = QChar(13);

// Ends each line, the last included: "a" and "b" give "a", CR, "b", CR, and an empty list gives an
// empty string.
QString joinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += kCarriageReturn;
    }
    return text;
}

} // namespace

QString aboutText() {
    return joinLines({
        QStringLiteral(
            "The MDB Interface is a product developed by Varnholt Telematics Inc. (VTI)"),
        QStringLiteral("Protected by U.S. Patent No. 7,000,031"),
        QStringLiteral("This is a RS232 2-line version that does not use DTR/CTS"),
        QStringLiteral("It relies on firmware V1.2 RS-232 2-line"),
        QStringLiteral("%1 %2").arg(QLatin1String(kCopyrightYear), QLatin1String(kCompanyName)),
    });
}

// The second carriage return after the heading makes an empty line.
QString tipsText() {
    return QStringLiteral("BRIEF HELP STATEMENTS") + kCarriageReturn + kCarriageReturn +
           QStringLiteral("Written in C++ with Qt 6 Widgets") + kCarriageReturn;
}

} // namespace korvex
