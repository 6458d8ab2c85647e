#pragma once

#include "traffic/local_time.h"

#include <ctime>

namespace korvex::record::test {

/// The moment of a UTC date and time (the tests run with TZ=UTC, so it is local time too).
inline TimePoint utc(int year, int month, int day, int hour, int minute, int second,
                     int millisecond = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return std::chrono::system_clock::from_time_t(timegm(&parts)) +
           std::chrono::milliseconds(millisecond);
}

/// A clock the test sets by hand.
struct ManualClock {
    TimePoint now = utc(2026, 12, 22, 14, 0, 0);
    Clock clock() {
        return [this] {
            return now;
        };
    }
};

} // namespace korvex::record::test
