#pragma once

#include "com_port_session.h"
#include "scenario_file.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTcpSocket;

namespace korvex {

/// The simulated interface board served over RFC 2217, one client at a time.
///
/// While a client is connected it sends the scenario's reports in a loop, one chunk each,
/// with the pauses between them. Handshake: DTR high raises CTS kCtsDelayMs later; bytes
/// the client writes while CTS is high make up the frame; DTR low drops CTS at once and the
/// frame taken, if any, is printed on `out` as "frame XX XX ..." (upper-case hex). Bytes
/// written while CTS is low are ignored. A second client gets a one-line message and is
/// closed; the first keeps its session.
class BoardServer {
public:
    static constexpr int kCtsDelayMs = 5;

    BoardServer(std::vector<ScenarioStep> scenario, std::FILE* out);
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
    void sendNextReport();
    void onDtr(bool high);
    void onData(std::string_view bytes);
    void setCts(bool high);
    void printFrame();

    std::vector<ScenarioStep> m_scenario;
    std::FILE* m_out;
    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    std::unique_ptr<ComPortSession> m_session;
    QTimer m_reportTimer;
    QTimer m_ctsTimer;
    std::size_t m_next = 0;
    bool m_cts = false;
    std::string m_frame;
};

} // namespace korvex
