/*
 * Collects standard input in m_pending and passes each finished line to the callback from the
 * event loop. Empty lines are skipped, and text without its line end waits for the next read.
 */
#include "tools/korvex-board-sim/stdin_reports.h"

#include <unistd.h>

#include <cerrno>

namespace korvex {

StdinReports::StdinReports(std::function<void(std::string_view)> onReport)
    : m_onReport(std::move(onReport))
    , m_notifier(STDIN_FILENO, QSocketNotifier::Read) {
    QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier,
                     [this] { readAvailable(); });
}

void StdinReports::readAvailable() {
    char buffer[4096];
    // One read per activation: the notifier fires again while input is left, which also covers an
    // interrupted read.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        // End of input (or a broken one): stop, or the notifier would fire forever.
        m_notifier.setEnabled(false);
        return;
    }
    m_pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = m_pending.find('\n')) != std::string::npos) {
        // A view into m_pending, valid only until the erase below, so the callback must copy what
        // it keeps.
        std::string_view line(m_pending.data(), end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            m_onReport(line);
        m_pending.erase(0, end + 1);
    }
}

} // namespace korvex
