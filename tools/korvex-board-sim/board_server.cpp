/*
 * Accepts TCP clients, serves one at a time and connects it to a simulated board. accept builds
 * the protocol session and the report line, then starts the driver. Input runs from the socket
 * through takeInput and the session to takeData or onDtr and on to the driver, while the driver's
 * outputs go back through the line and the session. Closing, idling out and being replaced all
 * lead to endSession, which takes the client's objects down in a fixed order.
 */
#include "tools/korvex-board-sim/board_server.h"

#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <optional>
#include <poll.h>
#include <utility>

namespace korvex {

namespace {

constexpr char kBusyMessage[] = "korvex-board-sim: busy, one client at a time\r\n";
/// What Qt keeps of a client's input that is not read yet.
constexpr qint64 kInputBuffer = 64 * 1024;
constexpr qint64 kInputPiece = 4096;

} // namespace

BoardServer::BoardServer(Scenario scenario, Options options, std::FILE* out)
    : m_board(std::move(scenario), options.repeat)
    , m_options(options)
    , m_out(out)
    , m_driver(m_board, options.pace,
               BoardDriver::Outputs{[this](std::string_view bytes, auto) {
                                        // Between clients m_line and m_session are null, and what
                                        // the board puts out is dropped.
                                        if (m_line)
                                            m_line->send(bytes);
                                    },
                                    [this](bool high) {
                                        if (m_session)
                                            m_session->setCts(high);
                                    },
                                    [this](const std::string& frame) {
                                        std::fprintf(m_out, "frame %s\n", hexBytes(frame).c_str());
                                        std::fflush(m_out);
                                    },
                                    [this] {
                                        playedOut();
                                    }}) {
    m_idleTimer.setSingleShot(true);
    QObject::connect(&m_idleTimer, &QTimer::timeout, &m_server, [this] {
        const std::string reason =
            "client disconnected: idle for " + std::to_string(m_options.idleTimeout.count()) + " s";
        endSession(reason.c_str());
    });
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server,
                     [this] { onNewConnection(); });
    m_countTimer.setSingleShot(true);
    QObject::connect(&m_countTimer, &QTimer::timeout, &m_server, [this] { sayCounts(); });
}

// Resets the line before the session it was built on, and both while the driver still exists, so
// that its outputs find null pointers from here on.
BoardServer::~BoardServer() {
    m_line.reset();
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
    if (m_line && !m_driver.sendReport(report))
        m_line->dropped();
}

void BoardServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // A client that closes and at once connects again (korvex's port selection) is seen
        // connecting before its old connection is handled as closed: ask the kernel.
        if (m_client && clientGone())
            endSession("client disconnected");
        if (m_client && m_options.kickOld)
            endSession("client disconnected: replaced by a new client");
        if (m_client) {
            // disconnectFromHost closes only after pending bytes are written, so the message still
            // goes out.
            socket->write(kBusyMessage);
            socket->disconnectFromHost();
            std::fprintf(stderr, "client from %s turned away: busy, one client at a time\n",
                         socket->peerAddress().toString().toLocal8Bit().constData());
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        accept(socket);
    }
}

void BoardServer::accept(QTcpSocket* socket) {
    m_client = socket;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(kInputBuffer);
    // The session comes first because the line is built on it. Its constructor already writes the
    // opening telnet requests to the socket.
    m_session = std::make_unique<ComPortSession>(
        *socket, ComPortSession::Handlers{[this](bool high) { onDtr(high); },
                                          [this](std::string_view bytes) {
                                              takeData(bytes);
                                          }});
    m_line = std::make_unique<ReportLine>(*socket, *m_session);
    QObject::connect(socket, &QTcpSocket::readyRead, &m_server, [this] { takeInput(); });
    // Input left unread while the client's backlog was full is taken once it shrinks.
    QObject::connect(socket, &QTcpSocket::bytesWritten, &m_server, [this] {
        if (m_client->bytesAvailable() > 0)
            takeInput();
    });
    // Queued: a write (a flush) can find the connection gone and signal it from inside the
    // line's or the session's call, which must not be destroyed under it.
    QObject::connect(
        socket, &QTcpSocket::disconnected, &m_server,
        [this, session = ++m_sessions] {
            // A call already queued survives the disconnect in endSession. If client 1 was
            // replaced by client 2, m_sessions is 2 and the late close of client 1 is ignored.
            if (m_client && session == m_sessions)
                endSession("client disconnected");
        },
        Qt::QueuedConnection);
    say("client connected from " + socket->peerAddress().toString().toStdString());
    if (m_options.idleTimeout.count() > 0)
        m_idleTimer.start(m_options.idleTimeout);
    // Started last, since the driver's output goes to the line and the session.
    m_driver.start();
}

bool BoardServer::clientGone() const {
    if (m_client->state() != QAbstractSocket::ConnectedState)
        return true;
    pollfd connection{static_cast<int>(m_client->socketDescriptor()), POLLRDHUP, 0};
    // A timeout of 0 makes poll return at once. POLLRDHUP also reports a client that has only
    // closed its sending side, so such a client counts as gone.
    return ::poll(&connection, 1, 0) > 0 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void BoardServer::endSession(const char* reason) {
    // Clearing m_client first makes a second call return without effect, whichever of the paths
    // that end a client comes later.
    QTcpSocket* socket = std::exchange(m_client, nullptr);
    if (!socket)
        return;
    // Cut before abort(), which would otherwise signal disconnected back into this class.
    QObject::disconnect(socket, nullptr, &m_server, nullptr);
    m_driver.stop();
    m_idleTimer.stop();
    m_frameBytes = 0;
    m_toldFrameCut = false;
    m_line.reset();
    m_session.reset();
    // A frame the client left with DTR high is complete now.
    m_board.setDtr(false);
    m_board.reset();
    socket->abort();
    socket->deleteLater();
    say(reason);
    // Comes after all other state is cleared, so the callback finds a server without a client. The
    // exchange makes it run once per recording played.
    if (std::exchange(m_played, false) && m_options.played)
        m_options.played();
}

void BoardServer::playedOut() {
    if (!m_client)
        return;
    // Closed once what was sent has left; the disconnected handler ends the session then.
    m_played = true;
    say("the recording has been played");
    // Queued because this is called from within one of the driver's outputs. By the time it runs
    // the socket may have been deleted, which QPointer shows as null.
    QMetaObject::invokeMethod(
        &m_server,
        [socket = QPointer<QTcpSocket>(m_client)] {
            if (socket)
                socket->disconnectFromHost();
        },
        Qt::QueuedConnection);
}

void BoardServer::say(const std::string& line) {
    // m_repeats decides whether the line is printed now; the count lines come out through
    // sayCounts when the timer fires.
    if (m_repeats.take(line, RepeatLimiter::Clock::now()))
        std::fprintf(stderr, "%s\n", line.c_str());
    scheduleCounts();
}

void BoardServer::sayCounts() {
    for (const std::string& line : m_repeats.due(RepeatLimiter::Clock::now()))
        std::fprintf(stderr, "%s\n", line.c_str());
    scheduleCounts();
}

// A timer already running is left alone: restarting it with every line would put the counts off
// for as long as lines keep coming.
void BoardServer::scheduleCounts() {
    const std::optional<std::chrono::milliseconds> wait =
        m_repeats.waitForDue(RepeatLimiter::Clock::now());
    if (!wait)
        m_countTimer.stop();
    else if (!m_countTimer.isActive())
        m_countTimer.start(*wait);
}

void BoardServer::takeInput() {
    // Stops when too much output waits for the client; the bytesWritten handler set up in accept
    // resumes it.
    while (m_client->bytesToWrite() < static_cast<qint64>(ReportLine::kBacklogLimit)) {
        const QByteArray bytes = m_client->read(kInputPiece);
        if (bytes.isEmpty())
            return;
        // start() without an argument restarts the interval given in accept. The timer is inactive
        // when no idle limit is set.
        if (m_idleTimer.isActive())
            m_idleTimer.start();
        m_session->takeInput(std::string_view(bytes.constData(), bytes.size()));
    }
}

void BoardServer::takeData(std::string_view bytes) {
    // The board ignores bytes while CTS is low; only a frame's bytes count.
    if (m_board.cts()) {
        // m_frameBytes never passes kFrameLimit, so this cannot wrap. With 1000 bytes counted and
        // 50 arriving, room is 24: 24 go on to the board and 26 are dropped.
        const std::size_t room = kFrameLimit - m_frameBytes;
        if (bytes.size() > room) {
            bytes = bytes.substr(0, room);
            if (!std::exchange(m_toldFrameCut, true))
                std::fprintf(stderr,
                             "korvex-board-sim: a frame longer than %zu bytes: the rest of it "
                             "is dropped\n",
                             kFrameLimit);
        }
        m_frameBytes += bytes.size();
    }
    m_driver.write(bytes);
}

void BoardServer::onDtr(bool high) {
    // DTR going low completes the frame; the next one starts empty.
    if (!high)
        m_frameBytes = 0;
    m_driver.setDtr(high);
}

} // namespace korvex
