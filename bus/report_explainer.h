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

/// Said of a report read as POLL items that holds a byte that is no POLL item of its device.
inline constexpr std::string_view kPossiblyOtherReplyText =
    "possibly the reply to another command: no coin or bill of it counted";

/// Longest POLL reply: data bytes after the address.
inline constexpr std::size_t kMaxPollData = 16;

/// Longest file-transport-layer message (SEND BLOCK): data bytes after the address.
inline constexpr std::size_t kMaxFileTransferData = 34;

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
    /// True for a changer or validator report read as POLL items.
    bool pollReply = false;
    /// True for a report read as POLL items that holds a byte that is no POLL item of its
    /// device (an unrecognised byte, a truncated item, a file-transport-layer message after
    /// other items): it may answer another command, so none of its coins or bills counts.
    bool possiblyOtherReply = false;
    /// Every item in report order. A changer or validator report whose first data byte is
    /// 1Bh-1Fh and that holds at most 34 data bytes is one file-transport-layer message. Any
    /// other report of at most 16 data bytes is read as a POLL reply, unless it holds a byte
    /// that is no POLL item and its first bytes make a plausible SETUP reply with the credits
    /// left out (changer at least 7 data bytes, validator 11): then it is one possible SETUP,
    /// never adopted. A longer one is told by its length: changer SETUP 23, TUBE STATUS 18,
    /// EXPANSION ID 33; validator SETUP 27, EXPANSION ID 29 or 33, the recycler's PAYOUT
    /// STATUS 32 and BILL DISPENSE STATUS 34; a shorter plausible SETUP is a possible SETUP.
    std::vector<ReportItem> items;
    /// One line for display: "not a bus report", or the device's title (with the address
    /// when it is not the device's first one, 08h, 30h, 10h or 60h), ": ", and the items'
    /// texts joined by "; ", an unrecognised byte's text led by the byte ("25h: not a POLL
    /// item; ..."); "no data bytes" when there are none; kPossiblyOtherReplyText last when
    /// possiblyOtherReply.
    std::string summary;
    /// For a changer or validator SETUP reply whose values can be adopted (full length and
    /// plausible: changerSetupFaults, validatorSetupFaults): those values (coins for the
    /// changer, bills for the validator). The explainer adopts nothing itself.
    std::optional<ValueTable> setupValues;
};

/// The text of status byte `code` of `device` as its items say it (changer 01h-0Dh,
/// validator 01h-0Ch and the recycler's 21h-2Fh); empty for any other byte or device.
std::string statusText(Device device, unsigned code);

/// Explains one received report (the text as read from the port) with the values in
/// `values`. A pure function: the same report and tables always give the same explanation.
ReportExplanation explainReport(std::string_view report, const ValueTables& values);

} // namespace korvex
