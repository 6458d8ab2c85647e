/*
 * Turns cells into CSV records: csvRecord passes each field through csvField, which calls
 * inertCell before it decides on quotes.
 */
#include "ui/monitor/csv_text.h"

namespace korvex {

QString inertCell(const QString& text) {
    if (text.isEmpty())
        return text;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return QLatin1Char('\'') + text;
    default:
        return text;
    }
}

QString csvField(const QString& cell) {
    // This has to come before the quoting, because a quoted field begins with a double quote and
    // its first character would no longer match. The cell =A1,B1 becomes "'=A1,B1" with the outer
    // quotes included.
    const QString text = inertCell(cell);
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quoted)
        return text;
    QString field = text;
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString csvRecord(const QStringList& fields) {
    QString record;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += QLatin1Char(',');
        record += csvField(fields[i]);
    }
    record += QLatin1String("\r\n");
    return record;
}

} // namespace korvex
