/*
 * Supplies the system clock as a Clock and splits a time point into local calendar fields, the
 * milliseconds being what whole seconds leave over.
 */
#include "traffic/local_time.h"

#include <ctime>

namespace korvex {

Clock systemClock() {
    return [] {
        return std::chrono::system_clock::now();
    };
}

LocalTime toLocalTime(TimePoint time) {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    // floor, unlike duration_cast, keeps the milliseconds in 0-999 before 1970 too: -1 ms gives
    // second -1 and 999 ms.
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    LocalTime local;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    local.millisecond =
        static_cast<int>(duration_cast<milliseconds>(sinceEpoch - wholeSeconds).count());
    return local;
}

} // namespace korvex
