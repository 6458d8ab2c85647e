#pragma once

#include <QString>

namespace korvex {

/// The maker's copyright notice, as the About box's last line and split over the splash's
/// copyright and company labels.
inline constexpr const char* kCopyrightYear = "Copyright (C) 2026";
inline constexpr const char* kCompanyName = "Varnholt Telematics Inc";

/// The splash's one-line rights notice.
inline constexpr const char* kRightsNotice =
    "All rights reserved. Copying or distributing this program is prohibited. Patent pending.";

/// Title and text of the About box: five lines, each ended by a carriage return alone.
inline constexpr const char* kAboutTitle = "About the MDB Interface";
QString aboutText();

/// Title and text of the Tips box: "BRIEF HELP STATEMENTS", two carriage returns, the line
/// about the tool the program was written with, a carriage return.
inline constexpr const char* kTipsTitle = "Tips on the MDB Interface";
QString tipsText();

} // namespace korvex
