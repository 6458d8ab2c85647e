#pragma once

#include "bus/parse_result.h"

#include <string>
#include <string_view>

namespace korvex {

/// The byte part of a capture-file line: printable ASCII (0x20-0x7E) as is, except `\`
/// written `\\`; CR `\r`, LF `\n`, TAB `\t`; every other byte below 0x20, 0x7F and 0x80-0xFF
/// as `\xHH` with upper-case hex digits. The result is ASCII and holds no line end.
std::string escapeCaptureBytes(std::string_view bytes);

/// escapeCaptureBytes(bytes) appended to `out`, with no string of its own in between.
void appendCaptureBytes(std::string& out, std::string_view bytes);

/// The inverse of escapeCaptureBytes: the bytes `escaped` stands for, or why it is not in
/// that form (a byte outside 0x20-0x7E, an unknown escape, a `\x` without two hex digits, a
/// lone `\` at the end). Lower-case hex digits are accepted.
ParseResult<std::string> unescapeCaptureBytes(std::string_view escaped);

/// Length of the time stamp that starts every capture-file line,
/// "YYYY-MM-DDTHH:MM:SS.mmm"; one space follows it.
inline constexpr std::size_t kCaptureTimestampLength = 23;

/// One capture-file line split back: its time stamp text and the bytes it records.
struct CaptureRecord {
    std::string timestamp;
    std::string bytes;
};

/// Splits one line (without its line end) into time stamp and bytes; an error when the line
/// does not start with a time stamp of the form above and a space, or its bytes do not
/// unescape.
ParseResult<CaptureRecord> parseCaptureLine(std::string_view line);

} // namespace korvex
