#pragma once

#include <string>
#include <string_view>

namespace korvex::record {

/// `text` for a one-line message on a terminal: every control character (below 0x20, and
/// 0x7F) written as \xHH, so that a typed name can neither break the line nor drive the
/// terminal. Other bytes pass unchanged.
std::string printable(std::string_view text);

} // namespace korvex::record
