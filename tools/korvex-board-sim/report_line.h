#pragma once

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QTcpSocket;

namespace korvex {

class ComPortSession;

/// The board's transmit line to one client.
///
/// At the line's pace (the default) a report goes out one character at a time, one character
/// every kCharacterTime (10 bits at 9600 baud), each flushed to the socket on its own so that
/// it travels in a TCP segment of its own (the socket is to have TCP_NODELAY). Reports sent
/// while one is going out follow it. In burst mode each report is written whole at once.
///
/// Bounded, as a line that drops what no one takes: a character (a whole report in burst
/// mode) is dropped while kBacklogLimit bytes wait in the socket for the client, and a report
/// is dropped when kBacklogLimit characters already wait for the line. The first drop is told
/// once on stderr. The timer runs only while characters wait.
class ReportLine {
public:
    /// Bytes that may wait for a client that does not take them.
    static constexpr std::size_t kBacklogLimit = 64 * 1024;
    /// One character at 9600 baud, 8N1.
    static constexpr std::chrono::nanoseconds kCharacterTime{1'041'667};

    enum class Pace { Line, Burst };

    /// Writes through `session` to `socket` (both outlive the line). `onDrained` is called
    /// from the line's timer when the last waiting character has had its time on the line.
    ReportLine(QTcpSocket& socket, ComPortSession& session, Pace pace,
               std::function<void()> onDrained);

    /// Sends `report` at once (burst) or queues it behind what waits; the first character
    /// of a report on an idle line goes out at once.
    void send(std::string_view report);
    /// True when the line is quiet: no character waits or is still on its way.
    bool idle() const { return m_next == m_waiting.size() && !m_timer.isActive(); }

private:
    void sendNextCharacter();
    bool socketFull() const;
    void dropped();

    QTcpSocket& m_socket;
    ComPortSession& m_session;
    Pace m_pace;
    std::function<void()> m_onDrained;
    /// Characters waiting, from m_next on; cleared when the line is quiet again.
    std::string m_waiting;
    std::size_t m_next = 0;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_due;
    bool m_toldDrop = false;
};

} // namespace korvex
