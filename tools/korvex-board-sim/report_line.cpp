/*
 * Lets bytes through to the session while the socket's backlog has room and flushes each call by
 * itself. What does not fit is dropped and reported once.
 */
#include "tools/korvex-board-sim/report_line.h"

#include "tools/korvex-board-sim/com_port_session.h"

#include <QTcpSocket>

#include <cstdio>

namespace korvex {

ReportLine::ReportLine(QTcpSocket& socket, ComPortSession& session)
    : m_socket(socket)
    , m_session(session) {}

void ReportLine::send(std::string_view bytes) {
    // Judged for the whole call: with 65,530 bytes waiting, a report of 10 would make 65,540, over
    // 65,536, and is dropped entirely, not cut.
    if (m_socket.bytesToWrite() + static_cast<qint64>(bytes.size()) >
        static_cast<qint64>(kBacklogLimit)) {
        dropped();
        return;
    }
    m_session.sendData(bytes);
    // Out of Qt's buffer now, so that no later character shares its segment.
    m_socket.flush();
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
