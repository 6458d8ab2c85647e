#include "serial/report_framer.h"

#include <algorithm>

namespace korvex {

ReportFramer::ReportFramer(std::chrono::milliseconds gap)
    : m_gap(std::clamp(gap, kMinGap, kMaxGap)) {
    m_current.reserve(kMaxReport);
}

void ReportFramer::setGap(std::chrono::milliseconds gap) {
    m_gap = std::clamp(gap, kMinGap, kMaxGap);
}

std::size_t ReportFramer::room() const {
    const std::size_t held = m_waiting.size() + m_current.size();
    return held < kCapacity ? kCapacity - held : 0;
}

std::size_t ReportFramer::arrive(std::string_view bytes, TimePoint at) {
    if (bytes.empty())
        return 0;
    settle(at);
    const std::size_t taken = std::min(bytes.size(), room());
    for (std::size_t i = 0; i < taken; ++i) {
        m_current += bytes[i];
        if (m_current.size() == kMaxReport)
            complete();
    }
    if (taken > 0)
        m_lastArrival = at;
    return taken;
}

bool ReportFramer::settle(TimePoint now) {
    if (m_current.empty() || now - m_lastArrival < m_gap)
        return false;
    complete();
    return true;
}

bool ReportFramer::flush() {
    if (m_current.empty())
        return false;
    complete();
    return true;
}

std::optional<ReportFramer::TimePoint> ReportFramer::deadline() const {
    if (m_current.empty())
        return std::nullopt;
    return m_lastArrival + m_gap;
}

std::string ReportFramer::takeReport() {
    if (m_lengths.empty())
        return {};
    const std::size_t length = m_lengths.front();
    m_lengths.pop_front();
    std::string report(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(length));
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(length));
    return report;
}

std::string ReportFramer::waitingText() const {
    return std::string(m_waiting.begin(), m_waiting.end());
}

void ReportFramer::clear() {
    m_waiting.clear();
    m_lengths.clear();
    m_current.clear();
}

void ReportFramer::complete() {
    m_waiting.insert(m_waiting.end(), m_current.begin(), m_current.end());
    m_lengths.push_back(m_current.size());
    m_current.clear();
}

} // namespace korvex
