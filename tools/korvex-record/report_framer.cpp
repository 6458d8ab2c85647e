/*
 * Cuts a stream of characters into reports by quiet time or by length, measuring quiet from the
 * arrival time given with the latest characters.
 */
#include "report_framer.h"

#include <utility>

namespace korvex::record {

ReportFramer::ReportFramer(std::chrono::milliseconds gap)
    : m_gap(gap) {}

std::vector<std::string> ReportFramer::add(std::string_view characters, Instant now) {
    std::vector<std::string> complete;
    if (characters.empty())
        return complete;
    // Done before appending, or the new characters would join a report that has already ended.
    if (auto quiet = takeIfQuiet(now))
        complete.push_back(std::move(*quiet));
    // Between calls m_report is shorter than kLongestReport, so room is at least 1 and the loop
    // advances. 300 characters on an empty report complete one of 256 and leave 44.
    while (!characters.empty()) {
        const std::size_t room = kLongestReport - m_report.size();
        m_report.append(characters.substr(0, room));
        characters.remove_prefix(std::min(room, characters.size()));
        if (m_report.size() == kLongestReport)
            complete.push_back(std::exchange(m_report, {}));
    }
    m_last = now;
    return complete;
}

std::optional<ReportFramer::Instant> ReportFramer::quietUntil() const {
    if (m_report.empty())
        return std::nullopt;
    return m_last + m_gap;
}

std::optional<std::string> ReportFramer::takeIfQuiet(Instant now) {
    if (m_report.empty() || now < m_last + m_gap)
        return std::nullopt;
    return std::exchange(m_report, {});
}

std::optional<std::string> ReportFramer::takeAll() {
    if (m_report.empty())
        return std::nullopt;
    return std::exchange(m_report, {});
}

} // namespace korvex::record
