#pragma once

#include <QImage>

namespace korvex::pictures {

/// The splash logo: a computer monitor in the 16 standard colours on a transparent ground, a
/// grey casing around a dark green screen with a bright green grid and a white sine wave.
/// `size` is 32 or 16.
QImage drawLogo(int size);

} // namespace korvex::pictures
