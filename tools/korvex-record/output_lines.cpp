/*
 * Turns recorded reports, line errors and counts of dropped reports into finished text lines or
 * pcapng blocks, returned as strings; nothing here writes to a file. The capture, events and human
 * forms take their time from one cached stamp, while the pcapng form uses microseconds. The
 * capture, events and pcapng forms look up the fixed message from the report's bytes by
 * themselves, whereas the fuller explanation is handed in by the caller. Apart from the per-thread
 * stamp cache no state is kept, so calls may come in any order.
 */
#include "tools/korvex-record/output_lines.h"

#include "bus/capture_format.h"
#include "bus/code_tables.h"
#include "bus/event_record.h"
#include "bus/hex_digits.h"
#include "bus/json_lines.h"
#include "bus/mdb_pcapng.h"
#include "korvex/version.h"

namespace korvex::record {

namespace {

// The stamp of `time`; the lines of one report (capture, event, human) share its time, so
// the last stamp made is kept and the report's stamp is made once.
const std::string& stampOf(TimePoint time) {
    // The reference returned is to this per-thread string, and the next call with another time
    // overwrites it, so callers copy it at once.
    thread_local TimePoint lastTime = TimePoint::min();
    thread_local std::string lastStamp;
    if (time != lastTime) {
        lastStamp = timestampText(toLocalTime(time));
        lastTime = time;
    }
    return lastStamp;
}

std::string lineStart(int port, TimePoint time, bool tagPort) {
    std::string line = stampOf(time);
    line += ' ';
    if (tagPort)
        line += "[" + std::to_string(port) + "] ";
    return line;
}

// Encodes as UTF-8 in one to three bytes, enough for code points up to 0xFFFF. For example 0xE9
// gives C3 A9, and 0x240A gives E2 90 8A.
void appendCodePoint(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendEscapedByte(std::string& out, unsigned char byte) {
    out += "\\x";
    appendHexByte(out, byte);
}

} // namespace

// A credit row wins when both kinds match.
std::string_view fixedMessage(std::string_view report) {
    const CodeRowMatch match = fixedRowOf(report);
    if (match.credit)
        return match.credit->message;
    if (match.status)
        return match.status->message;
    return {};
}

std::string captureEntry(const Recorded& recorded, bool tagPort) {
    const std::string start = lineStart(recorded.port, recorded.time, tagPort);
    std::string entry = start + escapeCaptureBytes(recorded.bytes) + '\n';
    // A line error is not looked up, so its entry is one line. For a report, both lines share the
    // same start, stamp and tag included.
    if (recorded.kind == Recorded::Kind::Report) {
        const std::string_view message = fixedMessage(recorded.bytes);
        if (!message.empty())
            entry += start + escapeCaptureBytes(message) + '\n';
    }
    return entry;
}

std::string captureDroppedEntry(int port, std::uint64_t count, TimePoint time, bool tagPort) {
    // The text names the port itself because the tag is absent when `tagPort` is false.
    return lineStart(port, time, tagPort) + "Recording gap, " + std::to_string(count) +
           " reports of port " + std::to_string(port) +
           " dropped while the file could not be written\n";
}

std::string eventEntry(const Recorded& report, const ReportExplanation& explanation,
                       std::vector<CurrencyTotal> totals) {
    EventRecord record;
    record.time = stampOf(report.time);
    record.port = report.port;
    record.direction = Direction::Received;
    record.raw = report.bytes;
    record.device = explanation.device;
    record.items = explanation.items;
    record.possiblyOtherReply = explanation.possiblyOtherReply;
    record.totals = std::move(totals);
    const std::string_view message = fixedMessage(report.bytes);
    // With no fixed row the record's message stays as it was constructed, not set to an empty
    // text.
    if (!message.empty())
        record.message = std::string(message);
    return encodeEventLine(record) + '\n';
}

std::string eventDroppedEntry(int port, std::uint64_t count, TimePoint time) {
    return "{\"time\":\"" + stampOf(time) + "\",\"port\":" + std::to_string(port) +
           ",\"dropped\":" + std::to_string(count) + "}\n";
}

// The cast truncates: a part finer than a microsecond is lost.
std::int64_t packetMicros(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

std::string pcapHeader(const std::vector<std::string>& portTexts) {
    return mdbSection(std::string("korvex-record ") + kVersionNumber, portTexts);
}

std::string pcapEntry(const Recorded& report, const ReportExplanation& explanation) {
    // Ports count from 1 but pcapng interfaces from 0, in header order, so port 1 is interface 0.
    // A port of 0 would wrap to the largest 32-bit number.
    return pcapng::enhancedPacket(mdbPacket(
        static_cast<std::uint32_t>(report.port - 1), packetMicros(report.time), Direction::Received,
        report.bytes, explanation.summary, fixedMessage(report.bytes)));
}

std::string pcapDroppedEntry(int port, std::uint64_t count, TimePoint time) {
    return pcapng::interfaceStatistics(
        static_cast<std::uint32_t>(port - 1), packetMicros(time), count,
        "Recording gap, " + std::to_string(count) + " reports of port " + std::to_string(port) +
            " dropped while the file could not be written");
}

std::string displayText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20)
            appendCodePoint(out, 0x2400 + byte);
        else if (byte == 0x7F)
            appendCodePoint(out, 0x2421);
        else if (byte >= 0x80 && byte < 0xA0)
            // C1 controls (CSI, OSC, NEL, ...) would drive the terminal.
            appendEscapedByte(out, byte);
        else
            appendCodePoint(out, byte);
    }
    return out;
}

std::string humanLine(const Recorded& recorded, std::string_view explanation) {
    std::string line = stampOf(recorded.time);
    line += " port " + std::to_string(recorded.port) + "  " + displayText(recorded.bytes);
    // The explanation goes through displayText too, so a line feed in it becomes a picture and the
    // entry stays on one line.
    if (!explanation.empty()) {
        line += "  ";
        line += displayText(explanation);
    }
    line += '\n';
    return line;
}

} // namespace korvex::record
