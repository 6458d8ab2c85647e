/*
 * Formats three numbers as a version line; programVersionLine supplies the constants from
 * korvex/version.h.
 */
#include "ui/program_version.h"

#include "korvex/version.h"

namespace korvex {

QString versionLine(int major, int minor, int revision) {
    return QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString programVersionLine() {
    return versionLine(kVersionMajor, kVersionMinor, kVersionRevision);
}

} // namespace korvex
