/*
 * Builds one JSON object as text by appending to a single string. encodeEventLine writes the outer
 * fields in a fixed order and hands each item to appendItem and the money sums to appendTotals.
 * Free text and raw bytes pass through appendJsonBytesString, the one place that escapes; names,
 * numbers and money strings go in as they are, so they must hold no character that JSON escapes.
 */
#include "bus/json_lines.h"

#include "bus/hex_digits.h"

namespace korvex {

namespace {

// An absent value writes nothing, while a present 0 is written: coin type 0 gives ,"coin_type":0.
void appendNumberField(std::string& out, std::string_view name, std::optional<unsigned> value) {
    if (!value)
        return;
    out += ",\"";
    out += name;
    out += "\":";
    out += std::to_string(*value);
}

// The high byte goes first and leading zeros stay, so 0x0001 gives "0001".
std::string currencyText(std::uint16_t code) {
    std::string text;
    appendHexByte(text, static_cast<unsigned char>(code >> 8));
    appendHexByte(text, static_cast<unsigned char>(code & 0xFF));
    return text;
}

void appendBool(std::string& out, std::string_view name, bool value) {
    out += ",\"";
    out += name;
    out += value ? "\":true" : "\":false";
}

// "kind" and "text" stand in each item, which lets the optional fields after them bring their own
// leading comma.
void appendItem(std::string& out, const ReportItem& item) {
    out += "{\"kind\":\"";
    out += itemKindName(item.kind);
    out += "\",\"text\":";
    appendJsonBytesString(out, item.text);
    appendNumberField(out, "coin_type", item.coinType);
    appendNumberField(out, "bill_type", item.billType);
    if (item.routing) {
        out += ",\"routing\":\"";
        out += routingName(*item.routing);
        out += '"';
    }
    appendNumberField(out, "count", item.count);
    appendNumberField(out, "tube_count", item.tubeCount);
    appendNumberField(out, "code", item.code);
    // A vend token or a type of unknown value has no money value: the text says which.
    if (item.value && item.value->kind == TypeValue::Kind::Money) {
        out += ",\"value\":\"";
        out += formatMoney(item.value->amount);
        out += "\",\"value_assumed\":";
        out += item.value->assumed ? "true" : "false";
        if (item.currency)
            out += ",\"currency\":\"" + currencyText(*item.currency) + '"';
        // dispensedTotal decides whether the item has a total; an empty result leaves the field
        // out.
        if (const auto total = dispensedTotal(item))
            out += ",\"total\":\"" + formatMoney(*total) + '"';
    }
    if (item.value && item.value->kind == TypeValue::Kind::VendToken)
        appendBool(out, "token", true);
    // Presence decides whether the field is written and the value what it says, so an adopted of
    // false still appears; "bad_tube" is written only as true.
    if (item.adopted)
        appendBool(out, "adopted", *item.adopted);
    if (item.badTube)
        appendBool(out, "bad_tube", true);
    out += '}';
}

void appendTotals(std::string& out, const std::vector<CurrencyTotal>& totals) {
    out += ",\"totals\":[";
    bool first = true;
    for (const CurrencyTotal& total : totals) {
        out += first ? "{\"currency\":" : ",{\"currency\":";
        first = false;
        // null stands without quotes, which keeps a missing currency apart from a code string.
        out += total.currency ? '"' + currencyText(*total.currency) + '"' : "null";
        out += ",\"source\":";
        out += jsonBytesString(totalSource(total));
        out += ",\"secure\":\"" + total.secure + "\"}";
    }
    out += ']';
}

} // namespace

void appendJsonBytesString(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + bytes.size() + 2);
    out += '"';
    for (const char c : bytes) {
        // char may be signed: without the cast E9h would be negative and fall into the
        // control-character branch.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            appendHexByte(out, byte);
        } else if (byte < 0x80) {
            out += c;
        } else {
            // Two-byte UTF-8 of the code point: for E9h, C0h | 3 gives C3h, then 80h | 29h gives
            // A9h.
            out += static_cast<char>(0xC0 | byte >> 6);
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    out += '"';
}

std::string jsonBytesString(std::string_view bytes) {
    std::string out;
    appendJsonBytesString(out, bytes);
    return out;
}

std::string encodeEventLine(const BusEvent& event, std::string_view time) {
    const bool received = event.direction == Direction::Received;
    std::string out = "{\"time\":";
    appendJsonBytesString(out, time);
    out += ",\"port\":";
    out += std::to_string(event.port);
    out += ",\"direction\":";
    out += received ? "\"received\"" : "\"sent\"";
    out += ",\"raw\":";
    appendJsonBytesString(out, received ? event.bytes : hexBytes(event.bytes));
    out += ",\"device\":\"";
    out += deviceName(event.explanation.device);
    out += "\",\"items\":[";
    bool first = true;
    for (const ReportItem& item : event.explanation.items) {
        // The comma goes before each item but the first, so no items give [].
        if (!first)
            out += ',';
        first = false;
        appendItem(out, item);
    }
    out += ']';
    if (received && event.explanation.possiblyOtherReply)
        appendBool(out, "possibly_another_reply", true);
    if (received && !event.totals.empty())
        appendTotals(out, event.totals);
    out += ",\"message\":";
    const std::string_view message = event.fixedMessage();
    if (message.empty())
        out += "null";
    else
        appendJsonBytesString(out, message);
    out += '}';
    return out;
}

} // namespace korvex
