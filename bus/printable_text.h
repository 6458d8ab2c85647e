#pragma once

#include <string>
#include <string_view>

namespace korvex {

/// `text` for a one-line message on a terminal: every control byte (below 0x20, and 0x7F)
/// written as \xHH with upper-case hex digits, so that it can neither break the line nor
/// drive the terminal; so are the C1 controls, both as bytes 0x80-0x9F (which a Latin-1
/// terminal acts on) and in their UTF-8 form C2 80-C2 9F. Every other byte as it is, so
/// UTF-8 names stay readable.
std::string printableText(std::string_view text);

} // namespace korvex
