#pragma once

#include "serial/rfc2217/telnet_dispatch.h"
#include "serial/rfc2217/telnet_negotiator.h"
#include "serial/rfc2217/telnet_parser.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QTcpSocket;

namespace korvex {

/// The server side of one RFC 2217 connection: a serial port as a client sees it.
///
/// Negotiates BINARY, SGA and COM-PORT-OPTION (refusing every other option), answers every
/// COM-PORT-OPTION command with its +100 answer carrying the value now in force (so pyserial's
/// acknowledgement checks pass), and turns SET-CONTROL DTR ON/OFF into onDtr calls. Data from
/// the client comes to onData with IAC doubling removed; sendData() doubles IAC on the way out.
/// The port has no real line: every setting is accepted and kept.
class ComPortSession : private telnet::EventHandler {
public:
    struct Handlers {
        std::function<void(bool high)> onDtr;
        std::function<void(std::string_view bytes)> onData;
    };

    /// Takes over `socket` (connected, not owned) and sends the opening requests.
    ComPortSession(QTcpSocket& socket, Handlers handlers);

    /// Sends bytes of data to the client.
    void sendData(std::string_view bytes);
    /// Sets CTS; on a change sends NOTIFY-MODEMSTATE with the level and the delta bit.
    void setCts(bool high);

    /// Parses what the client sent; called when the socket has data.
    void takeInput(std::string_view bytes);

private:
    void onData(const std::string& bytes) override;
    void onNegotiation(std::uint8_t code, std::uint8_t option) override;
    void onComPort(std::uint8_t command, const std::string& value) override;
    std::uint8_t control(std::uint8_t value);
    void answer(std::uint8_t command, const std::string& value);
    void sendModemState(std::uint8_t deltas);
    void send(const std::string& bytes);

    QTcpSocket& m_socket;
    Handlers m_handlers;
    telnet::Parser m_parser;
    telnet::Negotiator m_negotiator;
    std::string m_baud;
    std::uint8_t m_dataSize = 8;
    std::uint8_t m_parity = 1;
    std::uint8_t m_stopSize = 1;
    std::uint8_t m_flow = 1;
    std::uint8_t m_inboundFlow = 14;
    std::uint8_t m_break = 6;
    std::uint8_t m_dtr = 9;
    std::uint8_t m_rts = 12;
    std::uint8_t m_modemMask = 0xFF;
    std::uint8_t m_lineMask = 0;
    bool m_cts = false;
};

} // namespace korvex
