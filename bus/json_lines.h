#pragma once

#include "bus/bus_event.h"

#include <string>
#include <string_view>

namespace korvex {

/// `bytes` as a JSON string literal (quotes included), each byte standing for the code point of
/// the same value: `"` and `\` escaped, every control character (below 20h, and 7Fh) as
/// \u00XX with upper-case hex, 80h-FFh as the UTF-8 of U+0080-U+00FF. Reading the literal
/// back and taking each code point as a byte gives `bytes` again.
std::string jsonBytesString(std::string_view bytes);

/// jsonBytesString(bytes) appended to `out`, with no string of its own in between.
void appendJsonBytesString(std::string& out, std::string_view bytes);

/// The event-file line of `event` stamped `time` (local time "YYYY-MM-DDTHH:MM:SS.mmm"),
/// without its line end, read from the event itself (its bytes, explanation and totals are
/// not copied):
/// {"time":T,"port":N,"direction":"received"|"sent","raw":R,"device":D,"items":[...],
///  "possibly_another_reply":true,"totals":[...],"message":M|null}, where
/// "possibly_another_reply" stands only for such a report and "totals" only when the report
/// counted money. Each item is {"kind":K,"text":S} followed by those of "coin_type",
/// "bill_type", "routing", "count", "tube_count", "code" that apply, then for a coin or bill
/// of money value "value" (a decimal string such as "0.25", the value of one coin or bill of
/// the type), "value_assumed" (true/false), "currency" (the SETUP reply's currency code, four
/// hex digits, when the value came from one) and for a manual dispense "total" (count x
/// value); for a vend token "token":true; for a SETUP item "adopted" (true/false); for a bad
/// tube "bad_tube":true. Each total is {"currency":C|null,"source":S,"secure":A}: C the four
/// hex digits (null for the assumed table), S as totalSource(), A a decimal string. A frame
/// sent has neither field, whatever `event` holds. "message" is the fixed row's message, null
/// when no fixed row matched. The raw text of a report received is its bytes as read; that of
/// a frame sent is its bytes in hex, as a board writes a report ("09 5A 51").
std::string encodeEventLine(const BusEvent& event, std::string_view time);

} // namespace korvex
