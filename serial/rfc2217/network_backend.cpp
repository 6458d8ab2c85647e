/*
 * Carries a serial port's data and control over a Telnet connection. Both kinds of open make the
 * socket and codec, request the options and let negotiationDone() move m_openStage forward as
 * answers arrive; the blocking one loops over socket waits, the asynchronous one runs on signals
 * and a timer. Incoming bytes go from onReadyRead() through the parser and dispatch() to onData(),
 * onNegotiation() and onComPort(). Outgoing data is escaped, and its send notification waits for
 * onBytesWritten(). closePort() resets the connection's state so that another open starts afresh.
 */
#include "serial/rfc2217/network_backend.h"

#include "bus/comm_event.h"
#include "bus/failure_numbers.h"
#include "bus/failure.h"
#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"
#include "serial/system_failure.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace korvex {

namespace {

using namespace telnet;
using namespace comport;

constexpr std::uint32_t kBaud = 9600;
constexpr std::uint8_t kDataBits = 8;
// One bit per setting whose answer the open waits for, at the position of its command code. The
// two notification masks are sent as well but are not in here, so a server that leaves them
// unanswered does not hold the open up.
constexpr unsigned kSettingsAcknowledged = (1u << kSetBaudrate) | (1u << kSetDatasize) |
                                           (1u << kSetParity) | (1u << kSetStopsize) |
                                           (1u << kSetControl);
constexpr std::uint8_t kModemMask = 0xFF;
constexpr std::uint8_t kLineMask = kLineBreak | kLineFraming | kLineParity | kLineOverrun;

Failure connectFailure(const QTcpSocket& socket, const std::string& host) {
    const std::string detail = socket.errorString().toStdString();
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return systemFailure(ECONNREFUSED);
    case QAbstractSocket::SocketTimeoutError:
        return systemFailure(ETIMEDOUT);
    case QAbstractSocket::HostNotFoundError:
        return Failure(failureNumber(OwnFailure::HostNotFound), "Host " + host + " not found");
    case QAbstractSocket::NetworkError:
        return Failure(failureNumber(OwnFailure::NetworkUnreachable),
                           "Network error: " + detail);
    default:
        return Failure(failureNumber(OwnFailure::ConnectFailed), "Cannot connect: " + detail);
    }
}

/// Keeps what a person can read of the server's text: printable ASCII, line ends and tabs
/// as one space, at most `limit` characters.
void keepPrintable(std::string& kept, std::string_view bytes, std::size_t limit) {
    // "Hi\r\nthere" becomes "Hi there": '\r' adds the space and '\n' finds it already there. Line
    // ends before the first kept character add nothing.
    for (const char c : bytes) {
        if (kept.size() >= limit)
            return;
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            kept += c;
        else if ((byte == '\r' || byte == '\n' || byte == '\t') && !kept.empty() &&
                 kept.back() != ' ')
            kept += ' ';
    }
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // A character other than a space exists here, so the second search finds one too: " ab " has
    // first 1 and last 2, which gives length 2.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

NetworkBackend::NetworkBackend(std::string host, std::uint16_t port)
    : m_host(std::move(host))
    , m_port(port)
    , m_context(std::make_unique<QObject>()) {
    setReportGap(kDefaultReportGap);
}

// Closing is not left to the base's destructor, where virtual calls no longer reach this class's
// overrides and its members are gone.
NetworkBackend::~NetworkBackend() {
    close();
}

void NetworkBackend::startOpening() {
    m_socket = new QTcpSocket(m_context.get());
    m_socket->setReadBufferSize(kSocketReadBuffer);
    m_parser = std::make_unique<Parser>();
    m_negotiator = std::make_unique<Negotiator>(
        std::initializer_list<std::uint8_t>{kOptionBinary, kOptionSuppressGoAhead, kOptionComPort},
        std::initializer_list<std::uint8_t>{kOptionBinary, kOptionSuppressGoAhead, kOptionComPort});
    m_opening = true;
    m_openStage = OpenStage::Connecting;
}

// m_context is the receiver of every connection, so disconnecting it from the socket, or
// destroying it, ends the calls into this object that the lambdas' captured `this` would otherwise
// allow.
void NetworkBackend::connectSignals() {
    QObject::connect(m_socket, &QTcpSocket::readyRead, m_context.get(), [this] { onReadyRead(); });
    QObject::connect(m_socket, &QTcpSocket::bytesWritten, m_context.get(),
                     [this] { onBytesWritten(); });
    QObject::connect(m_socket, &QTcpSocket::disconnected, m_context.get(), [this] { onLost(); });
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, m_context.get(),
                     [this](QAbstractSocket::SocketError error) {
                         // A timed-out blocking wait is reported as a socket error as well, though
                         // the connection still stands; the open's own deadline decides when to
                         // give up.
                         if (error == QAbstractSocket::SocketTimeoutError ||
                             error == QAbstractSocket::TemporaryError)
                             return;
                         if (m_openStage == OpenStage::Connecting) {
                             finishOpenAsync(connectFailure(*m_socket, m_host));
                             return;
                         }
                         onLost();
                     });
}

void NetworkBackend::beginNegotiation() {
    // Turns off the delay that gathers small writes, so short commands such as a DTR change leave
    // at once.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_openStage = OpenStage::ComPort;
    for (auto [code, option] : {std::pair{kWill, kOptionBinary},
                                {kDo, kOptionBinary},
                                {kWill, kOptionSuppressGoAhead},
                                {kDo, kOptionSuppressGoAhead},
                                {kWill, kOptionComPort}})
        sendOrFailOpen(m_negotiator->request(code, option));
}

// Called again after each arrival. The stages are tested in order within one call, so a single
// call can pass from ComPort to Settings; moving the stage before sending makes the settings go
// out only once.
bool NetworkBackend::negotiationDone() {
    if (m_openStage == OpenStage::ComPort) {
        if (m_negotiator->localEnabled(kOptionComPort) ||
            m_negotiator->remoteEnabled(kOptionComPort)) {
            m_openStage = OpenStage::Settings;
            sendOrFailOpen(comPortCommand(kSetBaudrate, baudrateValue(kBaud)) +
                           comPortCommand(kSetDatasize, kDataBits) +
                           comPortCommand(kSetParity, kParityNone) +
                           comPortCommand(kSetStopsize, kStopsizeOne) +
                           comPortCommand(kSetControl, kControlNoFlow) +
                           comPortCommand(kSetModemstateMask, kModemMask) +
                           comPortCommand(kSetLinestateMask, kLineMask));
        } else if (m_negotiator->refused(kOptionComPort)) {
            failOpen(EPROTO, "The server refuses COM-PORT-OPTION (not an RFC 2217 server)");
        }
    }
    if (m_openStage == OpenStage::Settings) {
        // Tested before the acknowledgements, because a refused setting is marked as acknowledged
        // too.
        if (m_settingsRefused)
            failOpen(EPROTO, "The server refuses 9600 baud 8N1 without flow control");
        if (m_acknowledged == kSettingsAcknowledged) {
            m_openStage = OpenStage::Done;
            m_opening = false;
            m_serverText.clear();
            return true;
        }
    }
    // Comes last, so that a refusal received before the connection closed is reported as the
    // refusal and not as a lost connection.
    if (m_lostSeen) {
        const std::string said = trimmed(m_serverText);
        failOpen(ECONNRESET, said.empty() ? "Connection closed by the server during negotiation"
                                          : "Connection closed by the server during "
                                            "negotiation; the server said: \"" +
                                                said + "\"");
    }
    return false;
}

void NetworkBackend::openPort() {
    startOpening();
    // Blocking waits: they run no event loop, so no OnComm can be delivered meanwhile.
    const QDeadlineTimer deadline(kOpenTimeoutMs);
    m_socket->connectToHost(QString::fromStdString(m_host), m_port);
    if (!m_socket->waitForConnected(kOpenTimeoutMs)) {
        const Failure failure = connectFailure(*m_socket, m_host);
        failOpen(failure.number(), failure.description());
    }
    beginNegotiation();
    connectSignals();
    while (!negotiationDone()) {
        if (deadline.hasExpired())
            failOpen(ETIMEDOUT, "No RFC 2217 answer from the server");
        // The wait emits readyRead itself, so onReadyRead() runs inside it and updates what the
        // next negotiationDone() looks at. It can also return early, for instance on a disconnect,
        // and the loop then tests the state again.
        m_socket->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

void NetworkBackend::openPortAsync(OpenDone done) {
    startOpening();
    // The callback and the signal connections are in place before connectToHost(), so a failure
    // reported early still finds where to go.
    m_openDone = std::move(done);
    connectSignals();
    QObject::connect(m_socket, &QTcpSocket::connected, m_context.get(), [this] {
        // Nothing may be thrown out of a slot into Qt's event loop, so the failure is handed to
        // the callback instead.
        try {
            beginNegotiation();
        } catch (const Failure& failure) {
            finishOpenAsync(failure);
        }
    });
    // A child of m_context, so closePort() destroys it with the context. If the open ends first
    // the timer still fires, but finishOpenAsync() then finds no callback and returns.
    auto* deadline = new QTimer(m_context.get());
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadline, &QTimer::timeout, m_context.get(), [this] {
        finishOpenAsync(m_openStage == OpenStage::Connecting
                            ? systemFailure(ETIMEDOUT)
                            : Failure(ETIMEDOUT, "No RFC 2217 answer from the server"));
    });
    deadline->start(kOpenTimeoutMs);
    m_socket->connectToHost(QString::fromStdString(m_host), m_port);
}

void NetworkBackend::advanceOpenAsync() {
    // A blocking open has no m_openDone and stops here: its own loop calls negotiationDone(), so
    // its failures are thrown from openPort() and not from inside a signal.
    if (!m_openDone || m_openStage == OpenStage::Connecting)
        return;
    try {
        if (negotiationDone())
            finishOpenAsync(std::nullopt);
    } catch (const Failure& failure) {
        finishOpenAsync(failure);
    }
}

void NetworkBackend::finishOpenAsync(std::optional<Failure> failure) {
    if (!m_openDone)
        return;
    // The callback is taken out before anything else happens, so a second end of the same open
    // does nothing. The local copy also stays valid if the callback closes the port, which clears
    // the member.
    const OpenDone done = std::exchange(m_openDone, nullptr);
    if (failure) {
        // Nothing more comes from this connection; the caller closes it.
        QObject::disconnect(m_socket, nullptr, m_context.get(), nullptr);
        m_socket->abort();
    }
    done(std::move(failure));
}

void NetworkBackend::closePort() noexcept {
    if (m_socket) {
        // abort() can emit disconnected at once, which would run onLost() in the middle of
        // closing, so the signals are cut first.
        QObject::disconnect(m_socket, nullptr, m_context.get(), nullptr);
        m_socket->abort();
        // The socket is a child of m_context: it is deleted before the context is replaced, since
        // otherwise the context would delete it and this pointer would dangle.
        delete m_socket;
        m_socket = nullptr;
    }
    // Drops a pull still queued.
    m_context = std::make_unique<QObject>();
    m_parser.reset();
    m_negotiator.reset();
    m_opening = false;
    m_openStage = OpenStage::Connecting;
    m_openDone = nullptr;
    m_serverText.clear();
    m_modemState.reset();
    m_acknowledged = 0;
    m_settingsRefused = false;
    m_sendPending = false;
    m_bytesOnTheirWay = 0;
    m_lostSeen = false;
    m_pullScheduled = false;
    m_answeredAfterOpen.reset();
}

void NetworkBackend::setDtr(bool high) {
    requireUsable();
    sendOrThrow(comPortCommand(kSetControl, high ? kControlDtrOn : kControlDtrOff));
}

void NetworkBackend::write(std::string_view bytes) {
    requireUsable();
    if (bytes.empty())
        return;
    // A refused write throws here, before the pending flag and the count change, so it leaves no
    // send notification due.
    sendOrThrow(escapeData(bytes));
    m_sendPending = true;
    // Counts the caller's bytes and not the escaped stream, since only those take time on the
    // serial line. Writes of 5 and 3 bytes made before the socket drains are announced together as
    // 8.
    m_bytesOnTheirWay += bytes.size();
}

void NetworkBackend::roomMade() {
    // The flag keeps at most one pull queued however often room is made. Queuing it lets the
    // caller finish before new data is dispatched.
    if (m_pullScheduled || !m_socket || m_socket->bytesAvailable() == 0 || isLost())
        return;
    m_pullScheduled = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            // Cleared before reading, because onReadyRead() may call roomMade() again to queue the
            // next turn.
            m_pullScheduled = false;
            onReadyRead();
        },
        Qt::QueuedConnection);
}

bool NetworkBackend::nothingUnread() {
    if (!m_socket)
        return true;
    if (m_socket->bytesAvailable() > 0)
        return false;
    // What the system holds for the socket has not been announced yet (the event loop was
    // held up): it may be the rest of the report.
    int pending = 0;
    const qintptr descriptor = m_socket->socketDescriptor();
    // A socket without a descriptor, or a query that fails, counts as nothing unread, so it cannot
    // keep a report from completing.
    return descriptor < 0 || ioctl(static_cast<int>(descriptor), FIONREAD, &pending) != 0 ||
           pending == 0;
}

void NetworkBackend::onReadyRead() {
    if (!m_socket)
        return;
    // Each data byte takes at least one byte of the stream, so reading no more than the
    // room the receive buffer has keeps all data; the rest waits in the socket, and once its
    // read buffer is full the server waits too.
    // A turn reads at most one socket buffer's worth; what is left (commands without data
    // can fill the socket without taking any room) is pulled in a later turn, since the
    // socket signals only new arrivals.
    std::int64_t budget = kSocketReadBuffer;
    while (budget > 0 && m_socket->bytesAvailable() > 0) {
        // During the open the room of the receive buffer does not limit reading, so the server's
        // answers are read regardless of it.
        const std::size_t room =
            m_opening ? static_cast<std::size_t>(kSocketReadBuffer) : receiveRoom();
        if (room == 0)
            break;
        const QByteArray bytes =
            m_socket->read(std::min<std::int64_t>(budget, static_cast<std::int64_t>(room)));
        if (bytes.isEmpty())
            break;
        budget -= bytes.size();
        dispatch(m_parser->feed(std::string_view(bytes.constData(), bytes.size())), *this);
        // The handlers run by dispatch() may have closed the port, which leaves m_socket null and
        // the parser gone.
        if (!m_socket)
            return;
    }
    if (m_opening) {
        advanceOpenAsync();
        return;
    }
    if (budget <= 0)
        roomMade();
    // m_lostSeen only says that the connection ended. With the receive buffer full, data can
    // remain in the socket; the loss then waits for the later pulls that roomMade() queues to
    // empty it.
    if (m_lostSeen && !m_opening && m_socket->bytesAvailable() == 0)
        lose(Failure(ECONNRESET,
                         "Connection to " + m_host + ":" + std::to_string(m_port) + " lost"));
}

void NetworkBackend::onBytesWritten() {
    // One write can raise several bytesWritten signals, and only the one that finds the socket
    // drained counts. Commands and option answers raise them too, but set no m_sendPending and so
    // lead to no send notification of their own.
    if (!m_sendPending || m_socket->bytesToWrite() != 0)
        return;
    m_sendPending = false;
    // The server puts the bytes on its line as they come and acts on a DTR change at once;
    // the send notification (which lowers DTR) waits until the bytes can have left that
    // line too.
    sendAfterLineTime(m_bytesOnTheirWay);
    m_bytesOnTheirWay = 0;
}

void NetworkBackend::onLost() {
    // A close by the server raises both errorOccurred and disconnected; the first to arrive does
    // the work.
    if (m_lostSeen || !m_socket)
        return;
    m_lostSeen = true;
    if (m_opening) {
        // Reads what is left and, in an asynchronous open, lets negotiationDone() turn the loss
        // into the open's failure. In a blocking open the waiting loop does that.
        onReadyRead();
        return;
    }
    QObject::disconnect(m_socket, nullptr, m_context.get(), nullptr);
    // What the server sent before it went is read first (as room allows); the loss follows
    // once the socket holds nothing more.
    onReadyRead();
}

void NetworkBackend::onData(const std::string& bytes) {
    if (m_opening)
        keepPrintable(m_serverText, bytes, kMaxServerText);
    received(bytes);
}

void NetworkBackend::onNegotiation(std::uint8_t code, std::uint8_t option) {
    // A peer that keeps flipping an option after the open gets one answer, not a flood.
    if (!m_opening) {
        // The option is an 8-bit code, so it always falls within the 256 bits.
        if (m_answeredAfterOpen.test(option))
            return;
        m_answeredAfterOpen.set(option);
    }
    // Runs from socket signals, where nothing may throw; a refused answer means the
    // connection is going, and onLost() reports that.
    send(m_negotiator->answer(code, option));
}

void NetworkBackend::onComPort(std::uint8_t command, const std::string& value) {
    // The server's codes are the client's plus kServerOffset; a lower code would wrap in the
    // subtraction below, and an empty value has no first byte to read.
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
        // A server may answer with the setting it really uses instead of the one asked for, so an
        // answer alone is no agreement and its value is compared. A mismatch stays recorded until
        // the port closes.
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
    const std::optional<std::uint8_t> previous = m_modemState;
    // Stored during the open as well, without a notification, so the first report after it has a
    // level to be compared with.
    m_modemState = state;
    if (m_opening)
        return;
    // A change counts when the server flags it or, for servers that send no delta bits, when
    // the level differs from the last report.
    auto changed = [&](std::uint8_t delta, std::uint8_t level) {
        // If CTS was low and is now high without its delta bit, the levels differ and the change
        // counts; the same state sent again does not. With no earlier report only the delta bits
        // can tell.
        return (state & delta) != 0 || (previous && ((state ^ *previous) & level) != 0);
    };
    if (changed(kModemCtsDelta, kModemCts))
        notify(CommEvent::kCtsChange);
    if (changed(kModemDsrDelta, kModemDsr))
        notify(CommEvent::kDsrChange);
    if (changed(kModemCdDelta, kModemCd))
        notify(CommEvent::kCdChange);
    if (changed(kModemRiTrailingEdge, kModemRi))
        notify(CommEvent::kRing);
}

void NetworkBackend::takeLineState(std::uint8_t state) {
    if (m_opening)
        return;
    // The bits are independent: a report with both break and framing set gives two notifications,
    // break first.
    if (state & kLineBreak)
        notify(CommEvent::kBreak);
    if (state & kLineFraming)
        notify(CommEvent::kFramingError);
    if (state & kLineParity)
        notify(CommEvent::kParityError);
    if (state & kLineOverrun)
        notify(CommEvent::kOverrun);
}

bool NetworkBackend::send(const std::string& bytes) {
    // Nothing to send counts as success, so an answer that needs no reply is no failure. A
    // successful write only means that the socket has queued the bytes.
    return bytes.empty() || m_socket->write(bytes.data(), static_cast<qint64>(bytes.size())) >= 0;
}

void NetworkBackend::sendOrThrow(const std::string& bytes) {
    if (!send(bytes))
        throw Failure(failureNumber(OwnFailure::SendFailed),
                          "The connection does not take the bytes: " +
                              m_socket->errorString().toStdString());
}

void NetworkBackend::requireUsable() const {
    // Without a socket the port is not open, which is told apart from a connection that was open
    // and then lost.
    if (!m_socket)
        throw systemFailure(ENOTCONN);
    throwIfLost();
}

void NetworkBackend::sendOrFailOpen(const std::string& bytes) {
    if (!send(bytes))
        failOpen(failureNumber(OwnFailure::SendFailed), "The connection does not take the bytes: " +
                                                            m_socket->errorString().toStdString());
}

// In a blocking open this leaves through openPort(); in an asynchronous one the connected handler
// or advanceOpenAsync() catches it and passes it to finishOpenAsync().
void NetworkBackend::failOpen(std::int32_t number, const std::string& description) {
    // PortBackend::open() closes after the failure.
    throw Failure(number, description);
}

} // namespace korvex
