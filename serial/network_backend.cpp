/*
 * Drives a remote serial port over a Telnet connection. open() connects and negotiates with
 * blocking waits; after that the socket's signals do the work: incoming bytes pass through the
 * parser to take(), which puts data into m_received, answers negotiation and hands port reports to
 * takeComPort(). What the caller should hear of goes through post(), which emits it later from the
 * event loop. m_generation changes with every close(), so that calls queued for an earlier
 * connection do nothing, and m_lost marks a connection that has failed.
 */
#include "network_backend.h"

#include "bus/comm_event.h"
#include "bus/port_failure.h"
#include "line_time.h"
#include "system_failure.h"
#include "telnet_codes.h"
#include "telnet_encoder.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>

namespace korvex {

namespace {

using namespace telnet;
using namespace comport;

constexpr std::uint32_t kBaud = 9600;
constexpr std::uint8_t kDataBits = 8;
// open() waits until the answers to these five commands are in. The two notification masks are
// left out, so a server that does not acknowledge them can still be opened.
constexpr unsigned kSettingsAcknowledged = (1u << kSetBaudrate) | (1u << kSetDatasize) |
                                           (1u << kSetParity) | (1u << kSetStopsize) |
                                           (1u << kSetControl);
constexpr std::uint8_t kModemMask = 0xFF;
constexpr std::uint8_t kLineMask = kLineBreak | kLineFraming | kLineParity | kLineOverrun;

PortFailure connectFailure(const QTcpSocket& socket) {
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return systemFailure(ECONNREFUSED);
    case QAbstractSocket::SocketTimeoutError:
        return systemFailure(ETIMEDOUT);
    default:
        return PortFailure(static_cast<std::int32_t>(socket.error()),
                           socket.errorString().toStdString());
    }
}

} // namespace

NetworkBackend::NetworkBackend(std::string host, std::uint16_t port)
    : m_host(std::move(host))
    , m_port(port)
    , m_context(std::make_unique<QObject>()) {}

NetworkBackend::~NetworkBackend() {
    close();
}

void NetworkBackend::open() {
    close();
    m_socket = new QTcpSocket(m_context.get());
    m_parser = std::make_unique<Parser>();
    m_negotiator = std::make_unique<Negotiator>(
        std::initializer_list<std::uint8_t>{kOptionBinary, kOptionSuppressGoAhead, kOptionComPort},
        std::initializer_list<std::uint8_t>{kOptionBinary, kOptionSuppressGoAhead, kOptionComPort});

    // Blocking waits: they run no event loop, so no OnComm can be delivered meanwhile.
    const QDeadlineTimer deadline(kOpenTimeoutMs);
    m_socket->connectToHost(QString::fromStdString(m_host), m_port);
    if (!m_socket->waitForConnected(kOpenTimeoutMs)) {
        const PortFailure failure = connectFailure(*m_socket);
        close();
        throw failure;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(m_socket, &QTcpSocket::readyRead, m_context.get(), [this] { onReadyRead(); });
    QObject::connect(m_socket, &QTcpSocket::bytesWritten, m_context.get(),
                     [this] { onBytesWritten(); });
    QObject::connect(m_socket, &QTcpSocket::disconnected, m_context.get(), [this] { onLost(); });
    // A wait that runs out, such as the zero wait in readInto(), reports SocketTimeoutError while
    // the connection is still up.
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, m_context.get(),
                     [this](QAbstractSocket::SocketError error) {
                         if (error != QAbstractSocket::SocketTimeoutError &&
                             error != QAbstractSocket::TemporaryError)
                             onLost();
                     });

    // Each waitForReadyRead() runs onReadyRead(), which moves on the state that done() looks at.
    // done() is tested first, so an answer that arrived just before the server closed still
    // counts. The deadline began before the connect: after 800 ms spent connecting, all waits
    // together have 2200 ms left.
    auto waitUntil = [&](auto done) {
        while (!done()) {
            if (m_lost)
                failOpen(ECONNRESET, "Connection closed by the server during negotiation");
            if (deadline.hasExpired())
                failOpen(ETIMEDOUT, "No RFC 2217 answer from the server");
            m_socket->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
    };

    for (auto [code, option] : {std::pair{kWill, kOptionBinary},
                                {kDo, kOptionBinary},
                                {kWill, kOptionSuppressGoAhead},
                                {kDo, kOptionSuppressGoAhead},
                                {kWill, kOptionComPort}})
        sendOrFailOpen(m_negotiator->request(code, option));
    // Only COM-PORT-OPTION is waited for, and either direction will do; the answers on the other
    // two options do not decide whether the port opens.
    waitUntil([this] {
        return m_negotiator->localEnabled(kOptionComPort) ||
               m_negotiator->remoteEnabled(kOptionComPort) || m_negotiator->refused(kOptionComPort);
    });
    if (!m_negotiator->localEnabled(kOptionComPort) && !m_negotiator->remoteEnabled(kOptionComPort))
        failOpen(EPROTO, "The server refuses COM-PORT-OPTION (not an RFC 2217 server)");

    sendOrFailOpen(
        comPortCommand(kSetBaudrate, baudrateValue(kBaud)) +
        comPortCommand(kSetDatasize, kDataBits) + comPortCommand(kSetParity, kParityNone) +
        comPortCommand(kSetStopsize, kStopsizeOne) + comPortCommand(kSetControl, kControlNoFlow) +
        comPortCommand(kSetModemstateMask, kModemMask) +
        comPortCommand(kSetLinestateMask, kLineMask));
    waitUntil([this] { return m_settingsRefused || m_acknowledged == kSettingsAcknowledged; });
    if (m_settingsRefused)
        failOpen(EPROTO, "The server refuses 9600 baud 8N1 without flow control");
}

// Also the way to a fresh state for open() and failOpen(), and it may run with no socket. The new
// generation voids queued posts and running send timers, since m_context, on which they run, lives
// on.
void NetworkBackend::close() noexcept {
    ++m_generation;
    if (m_socket) {
        // Cut first, so that abort() cannot reach onLost() through the disconnected signal.
        QObject::disconnect(m_socket, nullptr, m_context.get(), nullptr);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
    m_parser.reset();
    m_negotiator.reset();
    m_received.clear();
    m_modemState.reset();
    m_acknowledged = 0;
    m_settingsRefused = false;
    m_sendPending = false;
    m_bytesOnTheirWay = 0;
    m_receivePosted = false;
    m_lost = false;
}

void NetworkBackend::setDtr(bool high) {
    requireUsable();
    sendOrThrow(comPortCommand(kSetControl, high ? kControlDtrOn : kControlDtrOff));
}

void NetworkBackend::write(std::string_view bytes) {
    requireUsable();
    if (bytes.empty())
        return;
    sendOrThrow(escapeData(bytes));
    m_sendPending = true;
    // Counts the caller's bytes and not the escaped ones, because the escapes belong to Telnet and
    // take no time on the serial line.
    m_bytesOnTheirWay += bytes.size();
}

void NetworkBackend::readInto(std::string& out, std::size_t max) {
    // Take up what the system has received by now, also while the event loop is held up (a
    // long decoder pass): a zero wait reads the socket and runs onReadyRead at once.
    if (m_socket && !m_lost && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->waitForReadyRead(0);
    // Data left from before a loss is handed out first; the failure is thrown only once the buffer
    // is empty. On a working connection an empty buffer just adds nothing.
    if (m_received.empty())
        requireUsable();
    const std::size_t n = std::min(max, m_received.size());
    out.append(m_received, 0, n);
    m_received.erase(0, n);
}

void NetworkBackend::onReadyRead() {
    const QByteArray bytes = m_socket->readAll();
    for (const Event& event : m_parser->feed(std::string_view(bytes.constData(), bytes.size())))
        take(event);
}

void NetworkBackend::onBytesWritten() {
    // Waits for the socket's buffer to be empty, so several writes in a row can share one send
    // event. For 30 bytes in total the timer below runs 32 ms.
    if (!m_sendPending || m_socket->bytesToWrite() != 0)
        return;
    m_sendPending = false;
    // The server puts the bytes on its line as they come and acts on a DTR change at once;
    // the send event (which lowers DTR) waits until the bytes can have left that line too.
    const std::uint64_t generation = m_generation;
    QTimer::singleShot(lineTime(m_bytesOnTheirWay), m_context.get(), [this, generation] {
        if (generation == m_generation)
            post(CommEvent::kSend);
    });
    m_bytesOnTheirWay = 0;
}

void NetworkBackend::onLost() {
    if (m_lost || !m_socket)
        return;
    // Set first, so that an error signal raised by the last read below does not start this again.
    // That read keeps the bytes that came in before the end, and the receive event sends the
    // reader to find the failure.
    m_lost = true;
    onReadyRead();
    QObject::disconnect(m_socket, nullptr, m_context.get(), nullptr);
    post(CommEvent::kReceive);
}

void NetworkBackend::take(const Event& event) {
    switch (event.kind) {
    case Event::Kind::Data:
        m_received += event.bytes;
        post(CommEvent::kReceive);
        break;
    case Event::Kind::Negotiation:
        // Runs from socket signals, where nothing may throw; a refused answer means the
        // connection is going, and onLost() reports that.
        send(m_negotiator->answer(event.code, event.option));
        break;
    case Event::Kind::Subnegotiation:
        if (event.option == kOptionComPort && !event.bytes.empty())
            takeComPort(static_cast<std::uint8_t>(event.bytes[0]), event.bytes.substr(1));
        break;
    case Event::Kind::Command:
        break;
    }
}

// Answers carry the client's command number plus kServerOffset; lower numbers and empty values are
// ignored. A setting answered with a different value sets m_settingsRefused, and its bit in
// m_acknowledged is set either way. Answers to the mask commands fall to the default and leave no
// trace.
void NetworkBackend::takeComPort(std::uint8_t command, const std::string& value) {
    if (command < kServerOffset || value.empty())
        return;
    const auto clientCommand = static_cast<std::uint8_t>(command - kServerOffset);
    const auto first = static_cast<std::uint8_t>(value[0]);
    switch (clientCommand) {
    case kNotifyModemstate:
        takeModemState(first);
        return;
    case kNotifyLinestate:
        takeLineState(first);
        return;
    case kSetBaudrate:
        if (parseBaudrate(value) != kBaud)
            m_settingsRefused = true;
        break;
    case kSetDatasize:
        m_settingsRefused |= first != kDataBits;
        break;
    case kSetParity:
        m_settingsRefused |= first != kParityNone;
        break;
    case kSetStopsize:
        m_settingsRefused |= first != kStopsizeOne;
        break;
    case kSetControl:
        // Only the answer to "no flow control" counts; DTR answers come later.
        if (m_acknowledged & (1u << kSetControl))
            return;
        m_settingsRefused |= first != kControlNoFlow;
        break;
    default:
        return;
    }
    m_acknowledged |= 1u << clientCommand;
}

void NetworkBackend::takeModemState(std::uint8_t state) {
    // The first report has nothing to compare with, so only its delta bits can raise events. After
    // that, CTS going from high to low with no delta bit gives one kCtsChange, and delta and level
    // together still give just one.
    const std::optional<std::uint8_t> previous = m_modemState;
    m_modemState = state;
    // A change counts when the server flags it or, for servers that send no delta bits, when
    // the level differs from the last report.
    auto changed = [&](std::uint8_t delta, std::uint8_t level) {
        return (state & delta) != 0 || (previous && ((state ^ *previous) & level) != 0);
    };
    if (changed(kModemCtsDelta, kModemCts))
        post(CommEvent::kCtsChange);
    if (changed(kModemDsrDelta, kModemDsr))
        post(CommEvent::kDsrChange);
    if (changed(kModemCdDelta, kModemCd))
        post(CommEvent::kCdChange);
    if (changed(kModemRiTrailingEdge, kModemRi))
        post(CommEvent::kRing);
}

void NetworkBackend::takeLineState(std::uint8_t state) {
    if (state & kLineBreak)
        post(CommEvent::kBreak);
    if (state & kLineFraming)
        post(CommEvent::kFramingError);
    if (state & kLineParity)
        post(CommEvent::kParityError);
    if (state & kLineOverrun)
        post(CommEvent::kOverrun);
}

// Queued, so that handlers run from the event loop and not inside a socket signal, where close()
// would delete the socket in use. Receive events are merged: three data chunks before the loop
// runs give one event, so the reader must take all that waits.
void NetworkBackend::post(std::int16_t code) {
    if (code == CommEvent::kReceive) {
        if (m_receivePosted)
            return;
        m_receivePosted = true;
    }
    const std::uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, code, generation] {
            // A stale call must leave m_receivePosted alone, as it may belong to a newer
            // connection.
            if (generation != m_generation)
                return;
            // Cleared before the event goes out, so that data arriving while the handler runs
            // raises another one.
            if (code == CommEvent::kReceive)
                m_receivePosted = false;
            emitEvent(code);
        },
        Qt::QueuedConnection);
}

// Needs a socket unless `bytes` is empty, which counts as sent.
bool NetworkBackend::send(const std::string& bytes) {
    return bytes.empty() || m_socket->write(bytes.data(), static_cast<qint64>(bytes.size())) >= 0;
}

void NetworkBackend::sendOrThrow(const std::string& bytes) {
    if (!send(bytes))
        throw PortFailure(EIO, m_socket->errorString().toStdString());
}

void NetworkBackend::requireUsable() const {
    if (!m_socket)
        throw systemFailure(ENOTCONN);
    if (m_lost)
        throw PortFailure(ECONNRESET,
                          "Connection to " + m_host + ":" + std::to_string(m_port) + " lost");
}

void NetworkBackend::sendOrFailOpen(const std::string& bytes) {
    if (!send(bytes))
        failOpen(EIO, m_socket->errorString().toStdString());
}

// Closes before throwing, so a failed open() leaves no socket behind. The description must be a
// copy, not text still held by the socket, which close() deletes.
void NetworkBackend::failOpen(std::int32_t number, const std::string& description) {
    close();
    throw PortFailure(number, description);
}

} // namespace korvex
