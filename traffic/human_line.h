#pragma once

#include <string>
#include <string_view>

namespace korvex {

/// The human line of a report or a line error for a terminal, ending in a line end:
/// "STAMP port N  BYTES  EXPLANATION", the bytes and the explanation as the windows show them
/// (bus/shown_bytes.h: no byte received drives the terminal), the explanation left out when
/// empty.
std::string humanLine(std::string_view stamp, int port, std::string_view bytes,
                      std::string_view explanation);

} // namespace korvex
