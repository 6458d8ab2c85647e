#pragma once

#include <QImage>

namespace korvex::pictures {

/// The connector picture, 664 x 386: the board's connector edge seen edge-on (PWR IN header,
/// MDB Mini Molex, RS-232 DB9) over the PWR IN and MDB pin tables, on a light grid.
QImage drawConnectorPicture();

} // namespace korvex::pictures
