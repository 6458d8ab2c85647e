/*
 * Cuts a stream of characters into reports with a small state machine. arrive() feeds take(),
 * which follows the board's form and calls complete() when a new byte starts without a space or
 * the length limit is reached. Time ends a report through settle(), which compares the caller's
 * time with deadline(). Complete reports queue until takeReport(), and m_waitingCount follows
 * their characters so that room() need not walk the queue.
 */
#include "serial/report_framer.h"

#include <algorithm>

namespace korvex {

namespace {

bool isBoardDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

ReportFramer::ReportFramer(std::chrono::milliseconds gap)
    : m_gap(std::clamp(gap, kMinGap, kMaxGap)) {}

void ReportFramer::setGap(std::chrono::milliseconds gap) {
    m_gap = std::clamp(gap, kMinGap, kMaxGap);
}

// A gap of 10 ms gives 100 ms; one of 200 ms gives 1000 ms, not 2000.
std::chrono::milliseconds ReportFramer::longGap() const {
    return std::max(m_gap, std::min(m_gap * kLongGapFactor, kMaxLongGap));
}

std::size_t ReportFramer::room() const {
    const std::size_t held = m_waitingCount + m_current.size();
    return held < kCapacity ? kCapacity - held : 0;
}

std::size_t ReportFramer::arrive(std::string_view bytes, const Arrival& at) {
    const std::size_t taken = std::min(bytes.size(), room());
    for (std::size_t i = 0; i < taken; ++i)
        take(bytes[i], at);
    // A call that takes nothing leaves the deadline where it was.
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
        // In "0630" the '3' arrives here: "06" is completed before '3' is appended, so '3' opens
        // the next report as its first digit.
        if (digit) {
            // A whole byte followed at once by a digit: the next report began without quiet.
            complete();
            m_form = Form::HalfByte;
        } else {
            m_form = c == ' ' ? Form::Space : Form::Other;
        }
        break;
    // Stays so until settle(), flush() or clear() resets the form, so digits no longer cut this
    // text.
    case Form::Other:
        break;
    }
    if (m_current.empty()) {
        m_currentArrival = at;
        // The whole report fits without growing: it is never copied within the framer.
        m_current.reserve(kMaxReport);
    }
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
    // With a 10 ms gap, "08 5" and "08 " wait 100 ms after the last take, "08 50" only 10 ms.
    const bool unfinished = m_form == Form::HalfByte || m_form == Form::Space;
    return m_lastArrival + (unfinished ? longGap() : m_gap);
}

FramedReport ReportFramer::takeReport() {
    if (m_reports.empty())
        return {};
    FramedReport report = std::move(m_reports.front());
    m_reports.pop_front();
    // The size is read from the moved-to report, since the queue's entry is already gone.
    m_waitingCount -= report.text.size();
    return report;
}

std::string ReportFramer::waitingText() const {
    std::string text;
    text.reserve(m_waitingCount);
    for (const FramedReport& report : m_reports)
        text += report.text;
    return text;
}

void ReportFramer::clear() {
    m_reports.clear();
    m_waitingCount = 0;
    m_current.clear();
    m_form = Form::Empty;
}

void ReportFramer::complete() {
    if (m_current.empty())
        return;
    m_reports.push_back(FramedReport{std::move(m_current), m_currentArrival});
    m_waitingCount += m_reports.back().text.size();
    // A moved-from string is valid but unspecified: the next report starts from empty.
    m_current.clear();
}

} // namespace korvex
