#pragma once

#include <QString>
#include <QStringList>

namespace korvex {

/// One CSV field by RFC 4180: as it is, or, when it holds a comma, a double quote, CR or LF,
/// in double quotes with each double quote doubled.
QString csvField(const QString& text);

/// One CSV record: the fields joined by commas, ended by CRLF.
QString csvRecord(const QStringList& fields);

} // namespace korvex
