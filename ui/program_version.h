#pragma once

#include <QString>

namespace korvex {

/// The program title shown on the splash.
inline constexpr const char* kProgramTitle = "KORVEX";

/// "Version " and the program's major, minor and revision numbers in decimal, joined by ".",
/// e.g. "Version 3.1.31" for version 3.1.0.31.
QString versionLine(int major, int minor, int revision);

/// The version line of this build.
QString programVersionLine();

} // namespace korvex
