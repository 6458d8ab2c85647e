#pragma once

#include "traffic/local_time.h"
#include "traffic/rotation.h"

#include <string>
#include <string_view>

namespace korvex {

/// The part of a rotated file's name that tells its period: "2026-12-22T14" for Hourly,
/// "2026-12-22" for Daily, "2026-12-22T14-05-33" (to the second it was started) for Size.
/// Empty for None.
std::string periodStamp(Rotation::Kind kind, const LocalTime& time);

/// `path` with "-STAMP" put before the extension of its last part (capture.log and
/// 2026-12-22T14 give capture-2026-12-22T14.log; a name without extension, or one whose only
/// dot leads it, gets it at the end). A `serial` above 1 adds "-SERIAL" after the stamp, for
/// a second file started within the same second.
std::string datedFileName(std::string_view path, std::string_view stamp, int serial = 1);

} // namespace korvex
