/*
 * Speaks the server side of telnet with the COM port option over one socket. takeInput parses what
 * the client sent and dispatches it to onData, onNegotiation or onComPort, which pass data and DTR
 * changes to the handlers and answer commands; sendData and setCts carry the other direction.
 * Serial settings are only stored and reported back, and no real port is touched.
 */
#include "tools/korvex-board-sim/com_port_session.h"

#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"

#include <QTcpSocket>

namespace korvex {

using namespace telnet;
using namespace comport;

namespace {

constexpr char kSignatureText[] = "korvex-board-sim";

} // namespace

ComPortSession::ComPortSession(QTcpSocket& socket, Handlers handlers)
    : m_socket(socket)
    , m_handlers(std::move(handlers))
    , m_negotiator({kOptionBinary, kOptionSuppressGoAhead, kOptionComPort},
                   {kOptionBinary, kOptionSuppressGoAhead, kOptionComPort})
    , m_baud(baudrateValue(kOpeningBaudrate)) {
    // Clients that never ask for BINARY (pyserial) still get an 8-bit clean path.
    send(m_negotiator.request(kWill, kOptionBinary) + m_negotiator.request(kDo, kOptionBinary) +
         m_negotiator.request(kWill, kOptionSuppressGoAhead));
}

void ComPortSession::sendData(std::string_view bytes) {
    send(escapeData(bytes));
}

// Returns on an unchanged level, so the delta bit is sent only for real changes. The level is
// stored even when the mask hides it, and a later state message reports it.
void ComPortSession::setCts(bool high) {
    if (high == m_cts)
        return;
    m_cts = high;
    // A client that masks the delta out still hears the level change, and the other way round.
    if (m_modemMask & (kModemCts | kModemCtsDelta))
        sendModemState(kModemCtsDelta);
}

void ComPortSession::takeInput(std::string_view bytes) {
    dispatch(m_parser.feed(bytes), *this);
}

void ComPortSession::onData(const std::string& bytes) {
    if (m_handlers.onData)
        m_handlers.onData(bytes);
}

void ComPortSession::onNegotiation(std::uint8_t code, std::uint8_t option) {
    send(m_negotiator.answer(code, option));
    // The client learns the CTS level as soon as the option is on in either direction.
    // sendModemState sets the flag, so later negotiation does not repeat it.
    if (!m_modemStateSent &&
        (m_negotiator.remoteEnabled(kOptionComPort) || m_negotiator.localEnabled(kOptionComPort)))
        sendModemState(0);
}

void ComPortSession::onComPort(std::uint8_t command, const std::string& value) {
    // An empty value reads as 0, which asks for the data size, parity or stop size in force but
    // clears a mask.
    const auto first = value.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(value[0]);
    // A value of 0 asks for the setting in force; others set it.
    switch (command) {
    case kSignature:
        if (value.empty())
            answer(command, kSignatureText);
        return;
    case kSetBaudrate:
        // A value that does not parse, or is zero, leaves the rate alone. m_baud keeps the bytes
        // as received, so the answer can send them back unchanged.
        if (const auto baud = parseBaudrate(value); baud && *baud != 0)
            m_baud = value;
        answer(command, m_baud);
        return;
    case kSetDatasize:
        if (first >= kSmallestDatasize && first <= kLargestDatasize)
            m_dataSize = first;
        answer(command, m_dataSize);
        return;
    case kSetParity:
        if (first >= kParityNone && first <= kLargestParity)
            m_parity = first;
        answer(command, m_parity);
        return;
    case kSetStopsize:
        if (first >= kStopsizeOne && first <= kLargestStopsize)
            m_stopSize = first;
        answer(command, m_stopSize);
        return;
    case kSetControl:
        if (!value.empty())
            answer(command, control(first));
        return;
    case kNotifyLinestate:
        answer(command, std::uint8_t{0});
        return;
    case kNotifyModemstate:
        sendModemState(0);
        return;
    case kSetLinestateMask:
        m_lineMask = first;
        answer(command, m_lineMask);
        return;
    case kSetModemstateMask:
        // Stored before sendModemState, which filters through it, so the client gets the current
        // level under its new mask.
        m_modemMask = first;
        answer(command, m_modemMask);
        sendModemState(0);
        return;
    // Acknowledged only; no bytes are discarded here.
    case kPurgeData:
        if (first >= kPurgeReceive && first <= kPurgeBoth)
            answer(command, first);
        return;
    default:
        return;
    }
}

std::uint8_t ComPortSession::control(std::uint8_t value) {
    switch (value) {
    case kControlRequestFlow:
        return m_flow;
    case kControlRequestBreak:
        return m_break;
    case kControlRequestDtr:
        return m_dtr;
    case kControlRequestRts:
        return m_rts;
    case kControlRequestInboundFlow:
        return m_inboundFlow;
    case kControlDtrOn:
    case kControlDtrOff: {
        // m_dtr holds the control code itself, so a repeated DTR ON is acknowledged without
        // calling the handler again.
        const bool changed = value != m_dtr;
        m_dtr = value;
        if (changed && m_handlers.onDtr)
            m_handlers.onDtr(value == kControlDtrOn);
        return m_dtr;
    }
    case kControlRtsOn:
    case kControlRtsOff:
        m_rts = value;
        return m_rts;
    case kControlBreakOn:
    case kControlBreakOff:
        m_break = value;
        return m_break;
    default:
        // Inbound flow is kept apart from m_flow, so a request for either returns its own setting.
        if (value >= kControlInboundNoFlow && value <= kControlInboundHardwareFlow) {
            m_inboundFlow = value;
            return m_inboundFlow;
        }
        if ((value >= kControlNoFlow && value <= kControlHardwareFlow) ||
            (value >= kControlDcdFlow && value <= kControlDsrFlow)) {
            m_flow = value;
            return m_flow;
        }
        // A code that matches nothing above is echoed and changes no setting.
        return value;
    }
}

void ComPortSession::answer(std::uint8_t command, const std::string& value) {
    // Adding kServerOffset marks the message as the server's reply to that command.
    send(comPortCommand(static_cast<std::uint8_t>(command + kServerOffset), value));
}

void ComPortSession::answer(std::uint8_t command, std::uint8_t value) {
    send(comPortCommand(static_cast<std::uint8_t>(command + kServerOffset), value));
}

void ComPortSession::sendModemState(std::uint8_t deltas) {
    m_modemStateSent = true;
    // With CTS high, a CTS delta and a mask that holds only kModemCts, just the level bit goes
    // out. A result of 0 is still sent.
    const auto state = static_cast<std::uint8_t>(((m_cts ? kModemCts : 0) | deltas) & m_modemMask);
    answer(kNotifyModemstate, state);
}

void ComPortSession::send(const std::string& bytes) {
    // A connection that has just ended stays until its close is handled; nothing goes to it.
    if (!bytes.empty() && m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace korvex
