#pragma once

#include <QFont>
#include <QString>
#include <string_view>

namespace korvex {

/// How a window shows a stored byte string on one row: as shownBytes() writes it
/// (bus/shown_bytes.h: 0x20-0x7E as they are, control pictures for the control characters,
/// \xHH for the C1 controls, Latin-1 for 0xA0-0xFF).
QString displayText(std::string_view bytes);

/// The font family that has the control pictures (U+2400-U+2421), which the usual desktop
/// fonts lack (Debian package fonts-freefont-ttf).
inline constexpr const char* kControlPictureFamily = "FreeSans";

/// `font` with kControlPictureFamily after its own families: Qt takes each character the
/// font lacks from the next family that has it, so a row keeps its font and its height and
/// the control pictures still get their glyphs.
QFont withControlPictures(const QFont& font);

} // namespace korvex
