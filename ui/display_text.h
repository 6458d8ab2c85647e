#pragma once

#include <QFont>
#include <QString>
#include <string_view>

namespace korvex {

/// How a window shows a stored byte string on one row: bytes 0x20-0x7E as they are, control
/// characters 0x00-0x1F as their Unicode control pictures (U+2400 + code), DEL as U+2421,
/// the C1 controls 0x80-0x9F as \xHH (upper-case hex), 0xA0-0xFF as Latin-1.
QString displayText(std::string_view bytes);

/// The font family that has the control pictures (U+2400-U+2421), which the usual desktop
/// fonts lack (Debian package fonts-freefont-ttf).
inline constexpr const char* kControlPictureFamily = "FreeSans";

/// `font` with kControlPictureFamily after its own families: Qt takes each character the
/// font lacks from the next family that has it, so a row keeps its font and its height and
/// the control pictures still get their glyphs.
QFont withControlPictures(const QFont& font);

} // namespace korvex
