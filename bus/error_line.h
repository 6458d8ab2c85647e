#pragma once

#include "bus/failure.h"

#include <string>
#include <string_view>

namespace korvex {

class EventLog;

/// Prefix of every error line the port notifications and the decoder log.
inline constexpr std::string_view kCommunicationsErrorPrefix = "Communications Error, ";

/// The error line for `failure`: prefix, the description with spaces (only) trimmed at both
/// ends, " - ", and the number in decimal.
std::string errorLine(std::string_view prefix, const Failure& failure);

/// Appends errorLine(prefix, failure) to `log`. When the log refuses even this line, the
/// line is dropped: there is nowhere left to report it.
void appendErrorLine(EventLog& log, std::string_view prefix, const Failure& failure) noexcept;

} // namespace korvex
