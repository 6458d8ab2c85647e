#pragma once

#include <QImage>

namespace korvex::pictures {

/// The LED and jumper picture, 634 x 429: the board seen from above with its connectors, the
/// LEDs D2 to D6, the reset switch and the two mode jumpers, on a light grid.
QImage drawLedJumpPicture();

} // namespace korvex::pictures
