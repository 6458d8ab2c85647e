#pragma once

#include "serial/telnet_codes.h"
#include "serial/telnet_negotiator.h"
#include "serial/telnet_parser.h"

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
///
/// Modem state: NOTIFY-MODEMSTATE with the CTS level once COM-PORT-OPTION is agreed (so a
/// client knows CTS before any change), after every CTS change (the level and the delta bit,
/// when the client's mask holds either), and as the answer to a NOTIFY-MODEMSTATE query and
/// to SET-MODEMSTATE-MASK. Every value sent is masked with the client's mask.
class ComPortSession {
public:
    /// Ranges of the settings a client may ask for (RFC 2217 values).
    static constexpr std::uint8_t kSmallestDatasize = 5;
    static constexpr std::uint8_t kLargestDatasize = 8;
    static constexpr std::uint8_t kLargestParity = 5;    ///< SPACE
    static constexpr std::uint8_t kLargestStopsize = 3;  ///< 1.5 stop bits
    static constexpr std::uint8_t kPurgeReceive = 1;     ///< the server's receive buffer
    static constexpr std::uint8_t kPurgeBoth = 3;        ///< both buffers
    static constexpr std::uint8_t kEveryModemBit = 0xFF; ///< the mask until the client sets one
    static constexpr std::uint32_t kOpeningBaudrate = 9600;
    static constexpr std::uint8_t kNoLineBit = 0;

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
    void takeComPort(std::uint8_t command, const std::string& value);
    std::uint8_t control(std::uint8_t value);
    void answer(std::uint8_t command, const std::string& value);
    void answer(std::uint8_t command, std::uint8_t value);
    void sendModemState(std::uint8_t deltas);
    void send(const std::string& bytes);

    QTcpSocket& m_socket;
    Handlers m_handlers;
    telnet::Parser m_parser;
    telnet::Negotiator m_negotiator;
    std::string m_baud;
    std::uint8_t m_dataSize = kLargestDatasize;
    std::uint8_t m_parity = comport::kParityNone;
    std::uint8_t m_stopSize = comport::kStopsizeOne;
    std::uint8_t m_flow = comport::kControlNoFlow;
    std::uint8_t m_inboundFlow = comport::kControlInboundNoFlow;
    std::uint8_t m_break = comport::kControlBreakOff;
    std::uint8_t m_dtr = comport::kControlDtrOff;
    std::uint8_t m_rts = comport::kControlRtsOff;
    std::uint8_t m_modemMask = kEveryModemBit;
    std::uint8_t m_lineMask = kNoLineBit;
    bool m_cts = false;
    bool m_modemStateSent = false;
};

} // namespace korvex
