#pragma once

#include "port_backend.h"
#include "telnet_negotiator.h"
#include "telnet_parser.h"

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
/// It fails with ECONNREFUSED, ETIMEDOUT (no connection, or no answer to the negotiation in
/// time), ECONNRESET (closed during it), EPROTO (the server refuses COM-PORT-OPTION or
/// 9600 8N1), or Qt's socket error number and text for anything else (host not found, ...).
///
/// readInto() first takes up what the system has received by then, so bytes that arrive
/// while the event loop is held up are read without waiting for it.
///
/// Events: receive when data arrives; send once the socket has handed every byte written to
/// the system and the time those bytes take on a 9600 baud line has passed (the server acts
/// on DTR at once, so an earlier DTR drop could cut the frame short on its line); CTS, DSR, CD and
/// ring changes from NOTIFY-MODEMSTATE; break, framing, parity and overrun from NOTIFY-LINESTATE. A
/// lost connection raises one receive event; the data received before it can still be read, then
/// readInto(), write() and setDtr() fail with ECONNRESET until close(). A later open() connects
/// afresh.
class NetworkBackend final : public PortBackend {
public:
    static constexpr int kOpenTimeoutMs = 3000;

    NetworkBackend(std::string host, std::uint16_t port);
    ~NetworkBackend() override;

    void open() override;
    void close() noexcept override;
    void setDtr(bool high) override;
    void write(std::string_view bytes) override;
    void readInto(std::string& out, std::size_t max) override;

private:
    void negotiate();
    void onReadyRead();
    void onBytesWritten();
    void onLost();
    void take(const telnet::Event& event);
    void takeComPort(std::uint8_t command, const std::string& value);
    void takeModemState(std::uint8_t state);
    void takeLineState(std::uint8_t state);
    void post(std::int16_t code);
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
    std::string m_received;
    std::optional<std::uint8_t> m_modemState;
    unsigned m_acknowledged = 0;
    bool m_settingsRefused = false;
    bool m_sendPending = false;
    std::size_t m_bytesOnTheirWay = 0;
    bool m_receivePosted = false;
    bool m_lost = false;
    std::uint64_t m_generation = 0;
};

} // namespace korvex
