/*
 * Limits repeated log lines by giving each distinct text its own entry in one map, which take()
 * fills and due() settles. take() opens a window for a new text, spends its allowance, then only
 * counts. due() turns the counts of ended windows into lines and keeps those windows going in a
 * flooding state, while waitForDue() reads the same end times to say when to call it next.
 */
#include "bus/repeat_limiter.h"

#include <algorithm>

namespace korvex {

bool RepeatLimiter::take(const std::string& line, Clock::time_point now) {
    auto found = m_windows.find(line);
    // A window that ended with nothing counted is over, whether or not due() saw it end.
    if (found != m_windows.end() && found->second.end <= now && found->second.counted == 0) {
        m_windows.erase(found);
        found = m_windows.end();
    }
    if (found == m_windows.end()) {
        m_windows.emplace(line, Window{now + kWindow, 1, 0, m_order++, false});
        return true;
    }
    Window& window = found->second;
    // A flooding window gets no new allowance, so a carried-on flood is only counted until a
    // window passes without it.
    if (!window.flooding && window.written < kLinesPerWindow) {
        ++window.written;
        return true;
    }
    ++window.counted;
    return false;
}

std::vector<std::string> RepeatLimiter::due(Clock::time_point now) {
    std::vector<std::pair<std::uint64_t, std::string>> lines;
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        Window& window = it->second;
        if (window.end > now) {
            ++it;
            continue;
        }
        if (window.counted == 0) {
            it = m_windows.erase(it);
            continue;
        }
        lines.emplace_back(window.order, countLine(it->first, window.counted));
        // The flood goes on: the next window only counts.
        window.counted = 0;
        window.flooding = true;
        // A late call must not leave an end in the past: with an end at 1 s and now at 5 s, it
        // becomes 5 s, not 2 s.
        window.end = std::max(window.end + kWindow, now);
        ++it;
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (auto& [order, line] : lines)
        result.push_back(std::move(line));
    return result;
}

std::optional<std::chrono::milliseconds> RepeatLimiter::waitForDue(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    for (const auto& [line, window] : m_windows) {
        if (!next || window.end < *next)
            next = window.end;
    }
    if (!next)
        return std::nullopt;
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - now),
                    std::chrono::milliseconds(0));
}

std::string RepeatLimiter::countLine(const std::string& line, std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 1843, three digits remain at i = 1, which gives 1,843.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return line + " (repeated " + grouped + (count == 1 ? " time)" : " times)");
}

} // namespace korvex
