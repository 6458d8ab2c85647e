#pragma once

#include "bus/report_explainer.h"

#include <string_view>

namespace korvex {

/// Explains a frame korvex sends as the cashless device #1 (its data bytes, as written to the
/// board) by the MDB standard, as a received report is explained: the device is Cashless1 and
/// there is one CashlessReply item whose code is the response code, or none for an empty
/// frame. JUST RESET (1 byte), READER CONFIG DATA (8 bytes: feature level, country code,
/// scale factor, decimal places, maximum response time, options) and PERIPHERAL ID (30 bytes,
/// or 34 with the optional features: manufacturer, serial number, model, software version)
/// are read field by field; any other frame is told by its first byte and length. The summary
/// reads "cashless device #1: " and the item's text. A pure function.
ReportExplanation explainFrame(std::string_view frame);

} // namespace korvex
