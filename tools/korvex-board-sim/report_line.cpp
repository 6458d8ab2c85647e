#include "tools/korvex-board-sim/report_line.h"

#include "tools/korvex-board-sim/com_port_session.h"

#include <QTcpSocket>

#include <algorithm>
#include <cstdio>

namespace korvex {

using Clock = std::chrono::steady_clock;

ReportLine::ReportLine(QTcpSocket& socket, ComPortSession& session, Pace pace,
                       std::function<void()> onDrained)
    : m_socket(socket)
    , m_session(session)
    , m_pace(pace)
    , m_onDrained(std::move(onDrained)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (m_next < m_waiting.size()) {
            sendNextCharacter();
            return;
        }
        // The last character's time on the line is over.
        m_waiting.clear();
        m_next = 0;
        if (m_onDrained)
            m_onDrained();
    });
}

void ReportLine::send(std::string_view report) {
    if (report.empty())
        return;
    if (m_pace == Pace::Burst) {
        if (m_socket.bytesToWrite() + static_cast<qint64>(report.size()) >
            static_cast<qint64>(kBacklogLimit)) {
            dropped();
            return;
        }
        m_session.sendData(report);
        m_socket.flush();
        return;
    }
    if (m_waiting.size() - m_next + report.size() > kBacklogLimit) {
        dropped();
        return;
    }
    const bool quiet = idle();
    m_waiting.erase(0, m_next);
    m_next = 0;
    m_waiting += report;
    if (quiet) {
        m_due = Clock::now();
        sendNextCharacter();
    }
}

void ReportLine::sendNextCharacter() {
    const char character = m_waiting[m_next++];
    if (socketFull()) {
        dropped();
    } else {
        m_session.sendData(std::string_view(&character, 1));
        // Out of Qt's buffer now, so that no later character shares its segment.
        m_socket.flush();
    }
    // The timer fires when the next character is due, or when this one has gone.
    const Clock::time_point now = Clock::now();
    m_due += kCharacterTime;
    // Late by more than a character (a loaded machine): go on from now rather than catch up
    // with a burst.
    if (m_due + kCharacterTime < now)
        m_due = now;
    // Rounded to the nearest millisecond: the intervals come out 1 or 2 ms, averaging the
    // character time.
    const auto wait = std::chrono::round<std::chrono::milliseconds>(m_due - now);
    m_timer.start(std::max(wait, std::chrono::milliseconds(0)));
}

bool ReportLine::socketFull() const {
    return m_socket.bytesToWrite() >= static_cast<qint64>(kBacklogLimit);
}

void ReportLine::dropped() {
    if (m_toldDrop)
        return;
    m_toldDrop = true;
    std::fprintf(stderr,
                 "korvex-board-sim: the client does not take the reports as fast as they come: "
                 "dropping what does not fit in %zu bytes waiting for it\n",
                 kBacklogLimit);
}

} // namespace korvex
