#pragma once

#include <chrono>
#include <functional>

namespace korvex {

using TimePoint = std::chrono::system_clock::time_point;

/// Where the recorder takes the time of day from; the system clock in the program, a clock
/// of the test's in tests.
using Clock = std::function<TimePoint()>;

Clock systemClock();

/// A moment in local time (the TZ setting), to the millisecond.
struct LocalTime {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

LocalTime toLocalTime(TimePoint time);

} // namespace korvex
