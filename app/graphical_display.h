#pragma once

#include <string>
#include <vector>

namespace korvex {

/// Whether the window has a graphical display to go to: QT_QPA_PLATFORM set, -platform or
/// -display among Qt's options `qtOptions`, or DISPLAY or WAYLAND_DISPLAY set (not empty).
/// Reads the environment.
bool graphicalDisplayGiven(const std::vector<std::string>& qtOptions);

/// What korvex says on stderr when there is none; ends in a line end.
std::string noDisplayText();

} // namespace korvex
