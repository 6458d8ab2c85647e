#include "board_server.h"

#include <QTcpSocket>

namespace korvex {

namespace {

constexpr char kBusyMessage[] = "korvex-board-sim: busy, one client at a time\r\n";

} // namespace

BoardServer::BoardServer(Scenario scenario, std::FILE* out)
    : m_board(std::move(scenario))
    , m_out(out) {
    m_board.setListener(BoardModel::Listener{[this](bool high) {
                                                 if (m_session)
                                                     m_session->setCts(high);
                                             },
                                             [this](const std::string& frame) {
                                                 std::fprintf(m_out, "frame %s\n",
                                                              hexBytes(frame).c_str());
                                                 std::fflush(m_out);
                                             }});
    for (QTimer* timer : {&m_stepTimer, &m_ctsTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&m_stepTimer, &QTimer::timeout, &m_server, [this] {
        sendReport(m_step->report);
        scheduleNextStep();
    });
    QObject::connect(&m_ctsTimer, &QTimer::timeout, &m_server,
                     [this] { m_board.ctsDelayElapsed(); });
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
        // A client that closes and at once connects again (korvex's port selection) may be
        // seen connecting before its old connection is seen closing: look at that one first.
        if (m_client)
            m_client->waitForReadyRead(0);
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
                                                  m_board.write(bytes);
                                              }});
        QObject::connect(socket, &QTcpSocket::readyRead, &m_server, [this] {
            const QByteArray bytes = m_client->readAll();
            m_session->takeInput(std::string_view(bytes.constData(), bytes.size()));
        });
        QObject::connect(socket, &QTcpSocket::disconnected, &m_server, [this] { onClientGone(); });
        std::fprintf(stderr, "client connected from %s\n",
                     socket->peerAddress().toString().toLocal8Bit().constData());
        m_board.reset();
        scheduleNextStep();
    }
}

void BoardServer::onClientGone() {
    m_stepTimer.stop();
    m_ctsTimer.stop();
    m_session.reset();
    // A frame the client left with DTR high is complete now.
    m_board.setDtr(false);
    m_board.reset();
    m_client->deleteLater();
    m_client = nullptr;
    std::fprintf(stderr, "client disconnected\n");
}

void BoardServer::scheduleNextStep() {
    m_step = m_board.nextStep();
    if (m_step)
        m_stepTimer.start(static_cast<int>(m_step->pause.count()));
}

void BoardServer::onDtr(bool high) {
    if (m_board.setDtr(high))
        m_ctsTimer.start(static_cast<int>(BoardModel::kCtsDelay.count()));
    else if (!high)
        m_ctsTimer.stop();
}

} // namespace korvex
