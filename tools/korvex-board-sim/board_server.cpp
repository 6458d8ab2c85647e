#include "board_server.h"

#include <QTcpSocket>

namespace korvex {

namespace {

constexpr char kBusyMessage[] = "korvex-board-sim: busy, one client at a time\r\n";

} // namespace

BoardServer::BoardServer(std::vector<ScenarioStep> scenario, std::FILE* out)
    : m_scenario(std::move(scenario))
    , m_out(out) {
    m_reportTimer.setSingleShot(true);
    m_reportTimer.setTimerType(Qt::PreciseTimer);
    m_ctsTimer.setSingleShot(true);
    m_ctsTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_reportTimer, &QTimer::timeout, &m_server, [this] { sendNextReport(); });
    QObject::connect(&m_ctsTimer, &QTimer::timeout, &m_server, [this] { setCts(true); });
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server,
                     [this] { onNewConnection(); });
}

BoardServer::~BoardServer() {
    m_session.reset();
}

bool BoardServer::listen(const QHostAddress& address, std::uint16_t port, std::string& error) {
    if (m_server.listen(address, port))
        return true;
    error = m_server.errorString().toStdString();
    return false;
}

std::string BoardServer::endpoint() const {
    const QHostAddress address = m_server.serverAddress();
    const std::string host = address.toString().toStdString();
    const std::string port = std::to_string(m_server.serverPort());
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return "[" + host + "]:" + port;
    return host + ":" + port;
}

void BoardServer::sendReport(std::string_view report) {
    if (m_session)
        m_session->sendData(report);
}

void BoardServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_client) {
            socket->write(kBusyMessage);
            socket->disconnectFromHost();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        m_client = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_session = std::make_unique<ComPortSession>(
            *socket, ComPortSession::Handlers{[this](bool high) { onDtr(high); },
                                              [this](std::string_view bytes) {
                                                  onData(bytes);
                                              }});
        QObject::connect(socket, &QTcpSocket::readyRead, &m_server, [this] {
            const QByteArray bytes = m_client->readAll();
            m_session->takeInput(std::string_view(bytes.constData(), bytes.size()));
        });
        QObject::connect(socket, &QTcpSocket::disconnected, &m_server, [this] { onClientGone(); });
        std::fprintf(stderr, "client connected from %s\n",
                     socket->peerAddress().toString().toLocal8Bit().constData());
        m_next = 0;
        m_reportTimer.start(0);
    }
}

void BoardServer::onClientGone() {
    m_reportTimer.stop();
    m_ctsTimer.stop();
    printFrame();
    m_cts = false;
    m_session.reset();
    m_client->deleteLater();
    m_client = nullptr;
    std::fprintf(stderr, "client disconnected\n");
}

void BoardServer::sendNextReport() {
    const ScenarioStep& step = m_scenario[m_next];
    m_next = (m_next + 1) % m_scenario.size();
    sendReport(step.report);
    m_reportTimer.start(static_cast<int>(step.pause.count()));
}

void BoardServer::onDtr(bool high) {
    if (high) {
        m_ctsTimer.start(kCtsDelayMs);
        return;
    }
    m_ctsTimer.stop();
    setCts(false);
}

void BoardServer::onData(std::string_view bytes) {
    if (m_cts)
        m_frame += bytes;
}

void BoardServer::setCts(bool high) {
    if (!high)
        printFrame();
    m_cts = high;
    if (m_session)
        m_session->setCts(high);
}

void BoardServer::printFrame() {
    if (m_frame.empty())
        return;
    std::string line = "frame";
    for (char c : m_frame) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
        line += hex;
    }
    m_frame.clear();
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

} // namespace korvex
