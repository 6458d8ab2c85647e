#pragma once

class QWidget;

namespace korvex {

class ConnectorWindow;
class LedJumpWindow;
class SplashWindow;

// Each window exists at most once, modeless and without an owner. Showing one that is not
// open creates it afresh; showing one that is open shows that same window again, raised and
// activated. Closing one deletes it. Each returns the window shown.

/// Step 1 of the start-up order: creates `frmSplash` (its load step runs) and shows it.
SplashWindow* showSplash();

/// Setup > Connector Information.
ConnectorWindow* showConnectorWindow();

/// Setup > LEDs and Jumper Information.
LedJumpWindow* showLedJumpWindow();

/// Deletes whichever of the three windows is still open, without asking it to close: for the
/// program's end after EXIT or a failed start-up open.
void deleteSecondaryWindows();

} // namespace korvex
