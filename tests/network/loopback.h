#pragma once

#include "serial/port_events.h"
#include "tests/support/wait_until.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <thread>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTcpSocket;

namespace korvex {
class ComPortSession;
class PortBackend;
} // namespace korvex

namespace korvex::testing {

using test::spin;
using test::waitUntil;

/// An RFC 2217 port served in process by ComPortSession, one client at a time. It runs on a
/// thread of its own so that it answers while the backend's open() blocks the test thread.
/// Records the DTR changes and data it receives.
class LoopbackPort {
public:
    explicit LoopbackPort(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ~LoopbackPort();

    bool listening() const { return m_port != 0; }
    std::uint16_t port() const { return m_port; }
    bool connected();
    void sendData(std::string bytes);
    void setCts(bool high);
    /// Writes bytes to the client as they are, with no escaping.
    void sendRaw(std::string bytes);
    /// Closes the client's connection from the server side.
    void drop();

    std::vector<bool> dtr();
    std::string data();

private:
    void onServerThread(const std::function<void()>& f);

    QThread m_thread;
    QObject* m_context = nullptr;
    QTcpServer* m_server = nullptr;
    QTcpSocket* m_socket = nullptr;
    std::unique_ptr<ComPortSession> m_session;
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::vector<bool> m_dtr;
    std::string m_data;
};

/// A server on 127.0.0.1 that accepts one connection, sends `greeting` as it is and then
/// closes the connection (`close`) or holds it until destroyed.
class GreetingServer {
public:
    GreetingServer(std::string greeting, bool close);
    ~GreetingServer();
    std::uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

/// Sends a backend's notifications to a callback from the event loop, as the port control
/// would (a lost port gives one receive notification, then nothing), while it exists.
class EventSink final : public PortEvents {
public:
    EventSink(PortBackend& backend, std::function<void(std::int16_t)> sink);
    ~EventSink() override;
    void post(std::int16_t code) override;
    void postFromThread(std::int16_t code) override { post(code); }
    void postLoss() override;
    /// How many notifications the backend has posted so far.
    std::size_t posted() const { return m_posted; }

private:
    void deliver(std::int16_t code);

    PortBackend& m_backend;
    std::function<void(std::int16_t)> m_sink;
    QObject m_context;
    bool m_lost = false;
    std::atomic<std::size_t> m_posted{0};
};

std::unique_ptr<EventSink> setEventSink(PortBackend& backend,
                                        std::function<void(std::int16_t code)> sink);
/// Appends every complete report waiting at the call to `out`, oldest first, one take per
/// report as the decoder's passes read them; throws the loss when the port is lost and nothing
/// waits.
void readInto(PortBackend& backend, std::string& out);

/// A free loopback port with nobody listening on it.
std::uint16_t closedPort();

} // namespace korvex::testing
