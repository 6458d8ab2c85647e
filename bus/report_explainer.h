#pragma once

#include "bus/money_values.h"
#include "bus/report_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// The text of an item that is no POLL item of its device.
inline constexpr std::string_view kNotPollItemText =
    "not a POLL item; perhaps part of a reply to another command";

/// The explanation of a report that is not hex text.
inline constexpr std::string_view kNotBusReportText = "not a bus report";

/// Longest POLL reply: data bytes after the address.
inline constexpr std::size_t kMaxPollData = 16;

/// The bytes a report's text stands for: pairs of hex digits (either case) separated by any
/// run of spaces, tabs, CR or LF, leading and trailing ones included. Nothing when the text
/// holds anything else (a token that is not exactly two hex digits) or no byte at all.
std::optional<std::vector<std::uint8_t>> parseReportHex(std::string_view text);

/// A report explained by the MDB standard.
struct ReportExplanation {
    /// False when the text is not hex text: then the device is Unknown and the one item is an
    /// Unrecognised one with the text "not a bus report".
    bool busReport = false;
    Device device = Device::Unknown;
    std::uint8_t address = 0; // the first byte, when busReport
    /// True for a changer or validator report of at most 16 data bytes, read as a POLL reply.
    bool pollReply = false;
    /// Every item in report order. A report of at most 16 data bytes is read as a POLL reply;
    /// a longer one by its length (changer SETUP 23, TUBE STATUS 18, EXPANSION ID 33;
    /// validator SETUP 27, EXPANSION ID 29 or 33).
    std::vector<ReportItem> items;
    /// One line for display: "not a bus report", or the device's title (an unknown one with
    /// its address), ": ", and the items' texts joined by "; ", an unrecognised byte's text
    /// led by the byte ("25h: not a POLL item; ..."); "no data bytes" when there are none.
    std::string summary;
    /// For a changer or validator SETUP reply whose values can be adopted: those values
    /// (coins for the changer, bills for the validator). The explainer adopts nothing itself.
    std::optional<ValueTable> setupValues;
};

/// Explains one received report (the text as read from the port) with the values in
/// `values`. A pure function: the same report and tables always give the same explanation.
ReportExplanation explainReport(std::string_view report, const ValueTables& values);

} // namespace korvex
