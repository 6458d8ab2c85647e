#pragma once

#include "bus/currency_totals.h"
#include "bus/report_explainer.h"
#include "tools/korvex-record/recorded.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::record {

/// The fixed decoder's explanation line of a report (the line the window logs after its raw
/// line), or empty when no fixed row knows the report.
std::string_view fixedMessage(std::string_view report);

/// The capture-file lines of `recorded`, each ending in a line end: for a report the raw line
/// and, where there is one, the fixed explanation line; for a line error its line. Each is
/// "TIME BYTES" as the window's --log-file writes it (bus/capture_format.h); with `tagPort`
/// (several ports recorded) "TIME [N] BYTES".
std::string captureEntry(const Recorded& recorded, bool tagPort);

/// The capture-file line telling that `count` reports of `port` were dropped.
std::string captureDroppedEntry(int port, std::uint64_t count, TimePoint time, bool tagPort);

/// The events-file line of a report (JSON Lines, bus/json_lines.h) with its standard
/// explanation and `totals`, the secure totals after it when it counted money (else empty),
/// ending in a line end.
std::string eventEntry(const Recorded& report, const ReportExplanation& explanation,
                       std::vector<CurrencyTotal> totals);

/// The events-file line telling that `count` reports of `port` were dropped:
/// {"time":T,"port":N,"dropped":COUNT}.
std::string eventDroppedEntry(int port, std::uint64_t count, TimePoint time);

/// The time of a packet: microseconds since the epoch.
std::int64_t packetMicros(TimePoint time);

/// The pcapng file's header (bus/mdb_pcapng.h): the section naming korvex-record, one
/// interface for each of `portTexts` (port 1 first).
std::string pcapHeader(const std::vector<std::string>& portTexts);

/// The pcapng packet block of a report, with its standard explanation and the fixed message.
std::string pcapEntry(const Recorded& report, const ReportExplanation& explanation);

/// The pcapng block telling that `count` reports of `port` were dropped: interface
/// statistics with isb_ifdrop and a comment saying so.
std::string pcapDroppedEntry(int port, std::uint64_t count, TimePoint time);

/// `bytes` as the windows show them, in UTF-8: 0x20-0x7E as they are, control characters as
/// their control pictures (U+2400 + code, DEL as U+2421), the C1 controls 0x80-0x9F as \xHH,
/// 0xA0-0xFF as Latin-1.
std::string displayText(std::string_view bytes);

/// The human line of `recorded` for stdout, ending in a line end:
/// "TIME port N  RAW  EXPLANATION" (RAW in displayText form; the explanation left out when
/// empty).
std::string humanLine(const Recorded& recorded, std::string_view explanation);

} // namespace korvex::record
