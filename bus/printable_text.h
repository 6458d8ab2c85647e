#pragma once

#include <string>
#include <string_view>

namespace korvex {

/// `text` for a one-line message on a terminal: every control byte (below 0x20, and 0x7F)
/// written as \xHH with upper-case hex digits, so that it can neither break the line nor
/// drive the terminal; every other byte as it is.
std::string printableText(std::string_view text);

} // namespace korvex
