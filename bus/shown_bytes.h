#pragma once

#include <string>
#include <string_view>

namespace korvex {

/// `bytes` as the windows and the recorder's stdout show them on one row, in UTF-8: 0x20-0x7E
/// as they are, control characters 0x00-0x1F as their control pictures (U+2400 + code), DEL as
/// U+2421, the C1 controls 0x80-0x9F as \xHH (upper-case hex: as characters a terminal, or a
/// document a row is pasted into, would act on them), 0xA0-0xFF as Latin-1.
std::string shownBytes(std::string_view bytes);

} // namespace korvex
