#pragma once

#include <cstddef>
#include <string_view>

class QTcpSocket;

namespace korvex {

class ComPortSession;

/// The board's transmit line to one client: what the board driver sends goes through the
/// session to the socket, each call flushed on its own, so that a paced character travels
/// in a TCP segment of its own (the socket is to have TCP_NODELAY).
///
/// Bounded, as a line that drops what no one takes: what is sent while kBacklogLimit bytes
/// wait in the socket for the client is dropped. The first drop (here or of a report the
/// driver had no room for, see dropped()) is told once on stderr.
class ReportLine {
public:
    /// Bytes that may wait for a client that does not take them.
    static constexpr std::size_t kBacklogLimit = 64 * 1024;

    /// Writes through `session` to `socket` (both outlive the line).
    ReportLine(QTcpSocket& socket, ComPortSession& session);

    /// Writes `bytes` at once, or drops them when the client's backlog is full.
    void send(std::string_view bytes);
    /// Tells (once) that something meant for the client was dropped.
    void dropped();

private:
    QTcpSocket& m_socket;
    ComPortSession& m_session;
    bool m_toldDrop = false;
};

} // namespace korvex
