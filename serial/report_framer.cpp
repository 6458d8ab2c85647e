#include "serial/report_framer.h"

#include <algorithm>

namespace korvex {

namespace {

bool isBoardDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

ReportFramer::ReportFramer(std::chrono::milliseconds gap)
    : m_gap(std::clamp(gap, kMinGap, kMaxGap)) {
    m_current.reserve(kMaxReport);
}

void ReportFramer::setGap(std::chrono::milliseconds gap) {
    m_gap = std::clamp(gap, kMinGap, kMaxGap);
}

std::chrono::milliseconds ReportFramer::longGap() const {
    return std::max(m_gap, std::min(m_gap * kLongGapFactor, kMaxLongGap));
}

std::size_t ReportFramer::room() const {
    const std::size_t held = m_waiting.size() + m_current.size();
    return held < kCapacity ? kCapacity - held : 0;
}

std::size_t ReportFramer::arrive(std::string_view bytes, const Arrival& at) {
    const std::size_t taken = std::min(bytes.size(), room());
    for (std::size_t i = 0; i < taken; ++i)
        take(bytes[i], at);
    if (taken > 0)
        m_lastArrival = at.steady;
    return taken;
}

void ReportFramer::take(char c, const Arrival& at) {
    const bool digit = isBoardDigit(c);
    switch (m_form) {
    case Form::Empty:
    case Form::Space:
        m_form = digit ? Form::HalfByte : Form::Other;
        break;
    case Form::HalfByte:
        m_form = digit ? Form::WholeByte : Form::Other;
        break;
    case Form::WholeByte:
        if (digit) {
            // A whole byte followed at once by a digit: the next report began without quiet.
            complete();
            m_form = Form::HalfByte;
        } else {
            m_form = c == ' ' ? Form::Space : Form::Other;
        }
        break;
    case Form::Other:
        break;
    }
    if (m_current.empty())
        m_currentArrival = at;
    m_current += c;
    // The rest of a text cut at its length goes on in the same form.
    if (m_current.size() == kMaxReport)
        complete();
}

bool ReportFramer::settle(TimePoint now) {
    const std::optional<TimePoint> due = deadline();
    if (!due || now < *due)
        return false;
    complete();
    m_form = Form::Empty;
    return true;
}

bool ReportFramer::flush() {
    if (m_current.empty())
        return false;
    complete();
    m_form = Form::Empty;
    return true;
}

std::optional<ReportFramer::TimePoint> ReportFramer::deadline() const {
    if (m_current.empty())
        return std::nullopt;
    const bool unfinished = m_form == Form::HalfByte || m_form == Form::Space;
    return m_lastArrival + (unfinished ? longGap() : m_gap);
}

FramedReport ReportFramer::takeReport() {
    if (m_reports.empty())
        return {};
    const Waiting front = m_reports.front();
    m_reports.pop_front();
    const auto end = m_waiting.begin() + static_cast<std::ptrdiff_t>(front.length);
    FramedReport report{std::string(m_waiting.begin(), end), front.arrival};
    m_waiting.erase(m_waiting.begin(), end);
    return report;
}

std::string ReportFramer::waitingText() const {
    return std::string(m_waiting.begin(), m_waiting.end());
}

void ReportFramer::clear() {
    m_waiting.clear();
    m_reports.clear();
    m_current.clear();
    m_form = Form::Empty;
}

void ReportFramer::complete() {
    if (m_current.empty())
        return;
    m_waiting.insert(m_waiting.end(), m_current.begin(), m_current.end());
    m_reports.push_back(Waiting{m_current.size(), m_currentArrival});
    m_current.clear();
}

} // namespace korvex
