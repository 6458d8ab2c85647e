#include "traffic/local_time_stamp.h"

#include <cstdio>
#include <ctime>

namespace korvex {

namespace {

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

/// Year, month and day of a day count since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

std::string LocalTimeStamp::format(std::chrono::system_clock::time_point when) {
    const std::int64_t utcMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::int64_t utcSeconds = floorDiv(utcMs, 1000);
    const std::int64_t minute = floorDiv(utcSeconds, 60);
    if (minute != m_minute) {
        // Time zone changes happen on whole minutes: the offset holds for the whole minute.
        tzset();
        const auto seconds = static_cast<std::time_t>(utcSeconds);
        std::tm local{};
        m_offsetSeconds = localtime_r(&seconds, &local) ? local.tm_gmtoff : 0;
        m_minute = minute;
    }
    const std::int64_t localSeconds = utcSeconds + m_offsetSeconds;
    const std::int64_t days = floorDiv(localSeconds, 86400);
    const std::int64_t secondOfDay = localSeconds - days * 86400;
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    const auto ms = static_cast<int>(utcMs - utcSeconds * 1000);
    if (year >= 0 && year <= 9999) {
        // Written digit by digit: a stamp per report, and snprintf's parsing of the format
        // costs more than the rest of the stamp.
        char text[23];
        const auto put = [&text](int at, int width, std::int64_t value) {
            for (int i = at + width - 1; i >= at; --i, value /= 10)
                text[i] = static_cast<char>('0' + value % 10);
        };
        put(0, 4, year);
        text[4] = '-';
        put(5, 2, month);
        text[7] = '-';
        put(8, 2, day);
        text[10] = 'T';
        put(11, 2, secondOfDay / 3600);
        text[13] = ':';
        put(14, 2, secondOfDay / 60 % 60);
        text[16] = ':';
        put(17, 2, secondOfDay % 60);
        text[19] = '.';
        put(20, 3, ms);
        return std::string(text, sizeof text);
    }
    // Room for the widest values the fields' types allow, so the stamp is never cut.
    char text[68];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03d",
                  static_cast<long long>(year), month, day, static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60), ms);
    return text;
}

} // namespace korvex
