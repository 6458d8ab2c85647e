/*
 * Explains a frame sent as a cashless reader's reply. explainFrame() wraps the text from
 * frameText(), which picks a reply by first byte and exact length before a formatter reads fixed
 * offsets. Those formatters do no bounds checks of their own, so a new reply needs its length
 * tested there first.
 */
#include "bus/frame_explainer.h"

#include "bus/hex_digits.h"
#include "bus/money_values.h"

#include <cstdint>
#include <string>

namespace korvex {

namespace {

constexpr std::uint8_t kJustReset = 0x00;
constexpr std::uint8_t kReaderConfigData = 0x01;
constexpr std::uint8_t kPeripheralId = 0x09;

constexpr std::size_t kReaderConfigLength = 8;
// Code 1, manufacturer 3, serial number 12, model 12 and version 2 make 30 bytes; the optional
// features add 4.
constexpr std::size_t kPeripheralIdLength = 30;
constexpr std::size_t kPeripheralIdWithOptionsLength = 34;

unsigned byteAt(std::string_view frame, std::size_t i) {
    // Plain char may be signed; without the cast, byte FFh could widen to a huge unsigned value.
    return static_cast<unsigned char>(frame[i]);
}

std::string hexOf(std::string_view bytes) {
    std::string text;
    for (const char c : bytes)
        appendHexByte(text, static_cast<unsigned char>(c));
    return text;
}

// Options of READER CONFIG DATA, bits 0-3; the others are reserved.
std::string optionsText(unsigned options) {
    std::string text;
    // The whole byte is shown in hex, so reserved bits stay visible. For example, 09h reads as can
    // restore funds, not multivend capable, no display of its own, supports VEND/CASH SALE.
    appendHexByte(text, static_cast<unsigned char>(options));
    text += "h (";
    text += (options & 0x01) != 0 ? "can restore funds" : "cannot restore funds";
    text += (options & 0x02) != 0 ? ", multivend capable" : ", not multivend capable";
    text += (options & 0x04) != 0 ? ", has its own display" : ", no display of its own";
    text += (options & 0x08) != 0 ? ", supports VEND/CASH SALE" : ", no VEND/CASH SALE";
    return text + ")";
}

std::string readerConfig(std::string_view frame) {
    // The country code is sent high byte first: 18h, 40h becomes 0x1840.
    const auto country = static_cast<std::uint16_t>(byteAt(frame, 2) << 8 | byteAt(frame, 3));
    return "READER CONFIG DATA: feature level " + std::to_string(byteAt(frame, 1)) +
           ", country code " + describeCurrency(country) + ", scale factor " +
           std::to_string(byteAt(frame, 4)) + ", " + std::to_string(byteAt(frame, 5)) +
           " decimal places, maximum response time " + std::to_string(byteAt(frame, 6)) +
           " s, options " + optionsText(byteAt(frame, 7));
}

// An ASCII field: quoted, trailing spaces and zero bytes left out, when what is left is
// printable; else its bytes in hex.
std::string asciiOrHex(std::string_view field) {
    std::size_t end = field.size();
    while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0'))
        --end;
    const std::string_view text = field.substr(0, end);
    for (const char c : text) {
        // Where char is signed, bytes from 80h up are negative and fail the first test; where
        // unsigned, the second. A quote inside would blur where the quoted field ends. The hex
        // fallback shows the whole field, padding included.
        if (c < 0x20 || c > 0x7E || c == '"')
            return hexBytes(field);
    }
    return '"' + std::string(text) + '"';
}

std::string peripheralId(std::string_view frame) {
    std::string text = "PERIPHERAL ID: manufacturer " + asciiOrHex(frame.substr(1, 3)) +
                       ", serial number " + asciiOrHex(frame.substr(4, 12)) + ", model " +
                       asciiOrHex(frame.substr(16, 12)) + ", software version " +
                       hexOf(frame.substr(28, 2));
    if (frame.size() == kPeripheralIdWithOptionsLength)
        text += ", optional features " + hexOf(frame.substr(30, 4)) + "h";
    return text;
}

std::string frameText(std::string_view frame) {
    const unsigned code = byteAt(frame, 0);
    if (code == kJustReset && frame.size() == 1)
        return "JUST RESET";
    if (code == kReaderConfigData && frame.size() == kReaderConfigLength)
        return readerConfig(frame);
    if (code == kPeripheralId &&
        (frame.size() == kPeripheralIdLength || frame.size() == kPeripheralIdWithOptionsLength))
        return peripheralId(frame);
    // A known code with an unexpected length also lands here: 00h followed by one more byte gives
    // "a frame of 2 bytes starting 00h".
    return "a frame of " + std::to_string(frame.size()) + (frame.size() == 1 ? " byte" : " bytes") +
           " starting " + hexOf(frame.substr(0, 1)) + "h: none of the reader's replies";
}

} // namespace

ReportExplanation explainFrame(std::string_view frame) {
    ReportExplanation explanation;
    explanation.busReport = true;
    explanation.device = Device::Cashless1;
    std::string summary = std::string(deviceTitle(Device::Cashless1)) + ": ";
    // Returns before byteAt(frame, 0), which needs at least one byte; the result then has a
    // summary but no items.
    if (frame.empty()) {
        explanation.summary = summary + "no data bytes";
        return explanation;
    }
    ReportItem item;
    item.kind = ItemKind::CashlessReply;
    item.text = frameText(frame);
    item.code = byteAt(frame, 0);
    // The summary must be built before the item, and its text, is moved away.
    explanation.summary = summary + item.text;
    explanation.items.push_back(std::move(item));
    return explanation;
}

} // namespace korvex
