#pragma once

#include <QString>
#include <QStringList>

namespace korvex {

/// `text` made inert for a spreadsheet: a cell that begins with `=`, `+`, `-`, `@`, a tab or
/// a CR would be read as a formula, so it gets a leading `'` (which spreadsheets show as text
/// and do not display); any other text as it is.
QString inertCell(const QString& text);

/// One CSV field by RFC 4180, made inert (inertCell): as it is, or, when it holds a comma, a
/// double quote, CR or LF, in double quotes with each double quote doubled.
QString csvField(const QString& text);

/// One CSV record: the fields joined by commas, ended by CRLF.
QString csvRecord(const QStringList& fields);

} // namespace korvex
