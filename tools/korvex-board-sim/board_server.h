#pragma once

#include "com_port_session.h"
#include "serial/sim/board_model.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class QTcpSocket;

namespace korvex {

/// The simulated interface board (BoardModel) served over RFC 2217, one client at a time.
///
/// While a client is connected it plays the scenario in a loop from its start, one report
/// per chunk after each step's pause, and drives the board's handshake with DTR and the data
/// from the client; every CTS change goes to the client as NOTIFY-MODEMSTATE, every frame the
/// board takes is printed on `out` as "frame XX XX ..." (upper-case hex). A second client gets
/// a one-line message and is closed; the first keeps its session.
class BoardServer {
public:
    BoardServer(Scenario scenario, std::FILE* out);
    ~BoardServer();

    /// Listens on `address`:`port` (0 picks a free port); false with `error` set on failure.
    bool listen(const QHostAddress& address, std::uint16_t port, std::string& error);
    /// Where it listens, as HOST:PORT ([HOST]:PORT for IPv6).
    std::string endpoint() const;

    /// Sends one report to the connected client now; dropped when none is connected.
    void sendReport(std::string_view report);

private:
    void onNewConnection();
    void onClientGone();
    void scheduleNextStep();
    void onDtr(bool high);

    BoardModel m_board;
    std::FILE* m_out;
    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    std::unique_ptr<ComPortSession> m_session;
    QTimer m_stepTimer;
    QTimer m_ctsTimer;
    const ScenarioStep* m_step = nullptr;
};

} // namespace korvex
