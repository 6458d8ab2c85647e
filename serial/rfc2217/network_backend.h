#pragma once

#include "serial/port_backend.h"
#include "serial/rfc2217/telnet_dispatch.h"
#include "serial/rfc2217/telnet_negotiator.h"
#include "serial/rfc2217/telnet_parser.h"

#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QTcpSocket;

namespace korvex {

/// The board reached through a serial port served over RFC 2217 (ser2net, korvex-board-sim).
///
/// open() connects (host names are resolved; `host` is an IPv6 literal without brackets or a
/// name or IPv4 address), negotiates BINARY, SGA and COM-PORT-OPTION, sets 9600 8N1 with no
/// flow control and asks for modem-state (CTS, DSR, RI, CD and their deltas) and line-state
/// (break, framing, parity, overrun) notifications. It blocks the calling thread for at most
/// kOpenTimeoutMs without running the event loop, so no notification is delivered during it.
/// openAsync() does the same steps driven by the event loop, within kOpenTimeoutMs too, and
/// holds nothing else up (for a program that records several ports).
/// It fails with ECONNREFUSED, ETIMEDOUT (no connection, or no answer to the negotiation in
/// time), ECONNRESET (closed during it; the description then carries the text the server
/// sent, printable characters only, at most kMaxServerText), EPROTO (the server refuses
/// COM-PORT-OPTION or 9600 8N1), or a NetworkFailure number with a plain description (host
/// not found, network error, ...).
///
/// Received data goes into the framed receive buffer, stamped when it is read from the socket;
/// a report completes at a quiet only when the socket holds nothing more to read. The report
/// gap is kDefaultReportGap unless set: segments reach it with the network's timing, so a
/// report's characters can come tens of milliseconds apart, and reports run together by the
/// longer quiet are told apart again by the board's text. While the buffer is full the backend
/// stops reading the socket (its read buffer is bounded too), so the server waits and nothing is
/// lost. Notifications: receive per complete report; send once the socket has handed every
/// byte written to the system and the time those bytes take on a 9600 baud line has passed
/// (the server acts on DTR at once, so an earlier DTR drop could cut the frame short on its
/// line); CTS, DSR, CD and ring changes from NOTIFY-MODEMSTATE; break, framing, parity and
/// overrun from NOTIFY-LINESTATE. Option requests after the open are answered at most once
/// per option. A lost connection is lost once: the data received before it can still be read,
/// then every access fails with ECONNRESET until close(). A later open() connects afresh.
class NetworkBackend final : public PortBackend, private telnet::EventHandler {
public:
    static constexpr int kOpenTimeoutMs = 3000;
    /// Longest text of the server's kept for the open failure's description.
    static constexpr std::size_t kMaxServerText = 200;
    /// The socket's own read buffer.
    static constexpr std::int64_t kSocketReadBuffer = 64 * 1024;
    /// The report gap of a network port unless one is set.
    static constexpr std::chrono::milliseconds kDefaultReportGap{50};

    NetworkBackend(std::string host, std::uint16_t port);
    ~NetworkBackend() override;

    void setDtr(bool high) override;
    void write(std::string_view bytes) override;

private:
    void openPort() override;
    void closePort() noexcept override;
    void roomMade() override;
    bool nothingUnread() override;

    enum class OpenStage { Connecting, ComPort, Settings, Done };

    void openPortAsync(OpenDone done) override;
    /// Makes the socket and the codec for a new connection.
    void startOpening();
    void connectSignals();
    /// Connected: asks for the options.
    void beginNegotiation();
    /// Takes the negotiation as far as what came allows; whether it is complete. Throws the
    /// open's failure.
    bool negotiationDone();
    /// An asynchronous open: goes on with what came, ends it when complete or failed.
    void advanceOpenAsync();
    void finishOpenAsync(std::optional<Failure> failure);
    void onReadyRead();
    void onBytesWritten();
    void onLost();
    void onData(const std::string& bytes) override;
    void onNegotiation(std::uint8_t code, std::uint8_t option) override;
    void onComPort(std::uint8_t command, const std::string& value) override;
    void takeModemState(std::uint8_t state);
    void takeLineState(std::uint8_t state);
    /// Hands bytes to the socket; false when it refuses them.
    bool send(const std::string& bytes);
    void sendOrThrow(const std::string& bytes);
    void sendOrFailOpen(const std::string& bytes);
    void requireUsable() const;
    [[noreturn]] void failOpen(std::int32_t number, const std::string& description);

    std::string m_host;
    std::uint16_t m_port;
    std::unique_ptr<QObject> m_context;
    QTcpSocket* m_socket = nullptr;
    std::unique_ptr<telnet::Parser> m_parser;
    std::unique_ptr<telnet::Negotiator> m_negotiator;
    bool m_opening = false;
    OpenStage m_openStage = OpenStage::Connecting;
    /// While an asynchronous open runs: where its end goes.
    OpenDone m_openDone;
    /// The server's text during the open (printable characters only).
    std::string m_serverText;
    std::optional<std::uint8_t> m_modemState;
    unsigned m_acknowledged = 0;
    bool m_settingsRefused = false;
    bool m_sendPending = false;
    std::size_t m_bytesOnTheirWay = 0;
    bool m_lostSeen = false;
    bool m_pullScheduled = false;
    std::bitset<256> m_answeredAfterOpen;
};

} // namespace korvex
