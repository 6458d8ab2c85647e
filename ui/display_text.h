#pragma once

#include <QString>
#include <string_view>

namespace korvex {

/// How a window shows a stored byte string on one row: bytes 0x20-0x7E as they are, control
/// characters 0x00-0x1F as their Unicode control pictures (U+2400 + code), DEL as U+2421,
/// 0x80-0xFF as Latin-1.
QString displayText(std::string_view bytes);

} // namespace korvex
