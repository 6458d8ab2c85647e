#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace korvex {

/// Stamps of local time to the millisecond, "yyyy-MM-ddTHH:mm:ss.zzz" (2026-12-21T23:10:01.123):
/// the one stamp of both programs' capture, events and stdout lines. The wall clock is read
/// once per stamp; the local offset is looked up (time zone rules and /etc/localtime read
/// again) only when the minute changes, so a change of time zone or summer time shows within
/// a minute and a line costs no time-zone look-up. Single-threaded.
class LocalTimeStamp {
public:
    /// The stamp of `when`.
    std::string format(std::chrono::system_clock::time_point when);
    /// The stamp of now.
    std::string now() { return format(std::chrono::system_clock::now()); }

private:
    /// UTC minute (seconds since the epoch / 60) that m_offsetSeconds was looked up for.
    std::int64_t m_minute = INT64_MIN;
    std::int64_t m_offsetSeconds = 0;
};

} // namespace korvex
