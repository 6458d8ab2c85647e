#pragma once

#include <QIcon>

namespace korvex {

/// The program's icon (the sphere, 16 to 72 pixels), for its windows' title bars.
QIcon programIcon();

} // namespace korvex
