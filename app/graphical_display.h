#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvex {

/// Whether the window has a graphical display to go to: QT_QPA_PLATFORM set, -platform or
/// -display among Qt's options `qtOptions`, or DISPLAY or WAYLAND_DISPLAY set (not empty).
/// Reads the environment.
bool graphicalDisplayGiven(const std::vector<std::string>& qtOptions);

/// What korvex says on stderr when there is none; ends in a line end.
std::string noDisplayText();

/// When the window would go to an X display (DISPLAY or -display, no other platform asked
/// for, no WAYLAND_DISPLAY) that cannot be connected to: what korvex says on stderr, ending in
/// a line end. Nothing when the display answers, when another platform is asked for, or when
/// the program was built without libxcb.
std::optional<std::string> unreachableDisplayText(const std::vector<std::string>& qtOptions);

} // namespace korvex
