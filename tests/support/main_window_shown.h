#pragma once

namespace korvex::test {

/// Whether the window's main window ("TRIVANE Interface") is on the screen of the X server
/// of DISPLAY, as xdotool finds it (false when xdotool does not answer within 5 s). A port
/// the window was started on is open once it is.
bool mainWindowShown();

} // namespace korvex::test
