#pragma once

#include "bus/event_record.h"

#include <string>
#include <string_view>

namespace korvex {

/// `bytes` as a JSON string literal (quotes included), each byte standing for the code point of
/// the same value: `"` and `\` escaped, every control character (below 20h, and 7Fh) as
/// \u00XX with upper-case hex, 80h-FFh as the UTF-8 of U+0080-U+00FF. Reading the literal
/// back and taking each code point as a byte gives `bytes` again.
std::string jsonBytesString(std::string_view bytes);

/// One event-file line, without its line end:
/// {"time":T,"port":N,"direction":"received"|"sent","raw":R,"device":D,"items":[...],
///  "message":M|null}. Each item is {"kind":K,"text":S} followed by those of "coin_type",
/// "bill_type", "routing", "count", "tube_count", "code" that apply, then for a coin or bill
/// of money value "value" (a decimal string such as "0.25", the value of one coin or bill of
/// the type) and "value_assumed" (true/false). The raw text of a report received is its bytes
/// as read; that of a frame sent is its bytes in hex, as a board writes a report ("09 5A 51").
std::string encodeEventLine(const EventRecord& record);

} // namespace korvex
