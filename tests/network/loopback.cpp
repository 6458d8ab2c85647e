/*
 * Plays the far end of a network port inside the test process and hands a backend's notifications
 * to the test. LoopbackPort keeps its server, socket and session on one thread and reaches them by
 * blocking calls into it, while recorded data and DTR levels cross back under a mutex.
 * GreetingServer uses plain sockets and a thread for a server that speaks at most once. EventSink
 * queues each notification, so the callback runs from the event loop and not inside the backend
 * call that posted it.
 */
#include "tests/network/loopback.h"

#include "bus/comm_event.h"
#include "serial/port_backend.h"
#include "tools/korvex-board-sim/com_port_session.h"

#include <QTcpSocket>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace korvex::testing {

EventSink::EventSink(PortBackend& backend, std::function<void(std::int16_t)> sink)
    : m_backend(backend)
    , m_sink(std::move(sink)) {
    // The destructor calls the backend again to detach, so the backend must outlive the sink.
    m_backend.setEvents(this);
}

EventSink::~EventSink() {
    m_backend.setEvents(nullptr);
}

void EventSink::post(std::int16_t code) {
    ++m_posted;
    // With m_context as receiver, a call still queued when the sink is destroyed is discarded, so
    // `this` is valid whenever the lambda runs.
    QMetaObject::invokeMethod(
        &m_context, [this, code] { deliver(code); }, Qt::QueuedConnection);
}

void EventSink::postLoss() {
    ++m_posted;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            if (m_lost)
                return;
            // Set before the callback runs: whatever is delivered from here on is dropped, even if
            // the callback turns the event loop. Codes queued ahead of the loss have already gone
            // out.
            m_lost = true;
            m_sink(CommEvent::kReceive);
        },
        Qt::QueuedConnection);
}

void EventSink::deliver(std::int16_t code) {
    if (!m_lost)
        m_sink(code);
}

std::unique_ptr<EventSink> setEventSink(PortBackend& backend,
                                        std::function<void(std::int16_t code)> sink) {
    return std::make_unique<EventSink>(backend, std::move(sink));
}

void readInto(PortBackend& backend, std::string& out) {
    // Counted once, so reports that arrive during the loop wait for the next call.
    std::size_t waiting = backend.waitingCount();
    while (waiting > 0) {
        const std::string report = backend.takeReport().text;
        if (report.empty())
            return;
        // The count is unsigned: with 3 left and a report of 8 characters, the minimum brings it
        // to 0 instead of wrapping round.
        waiting -= std::min(waiting, report.size());
        out += report;
    }
}

LoopbackPort::LoopbackPort(const QHostAddress& address) {
    // It has no parent, because Qt does not move an object with a parent to another thread. The
    // server is then created on that thread as its child.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    onServerThread([this, address] {
        m_server = new QTcpServer(m_context);
        if (m_server->listen(address, 0))
            m_port = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] {
            QTcpSocket* socket = m_server->nextPendingConnection();
            // Only drop() frees this place: a client that disconnects by itself still holds it,
            // and the next one is aborted.
            if (m_socket) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            m_socket = socket;
            m_session = std::make_unique<ComPortSession>(
                *socket, ComPortSession::Handlers{[this](bool high) {
                                                      std::lock_guard lock(m_mutex);
                                                      m_dtr.push_back(high);
                                                  },
                                                  [this](std::string_view bytes) {
                                                      std::lock_guard lock(m_mutex);
                                                      m_data += bytes;
                                                  }});
            QObject::connect(socket, &QTcpSocket::readyRead, m_context, [this] {
                const QByteArray bytes = m_socket->readAll();
                m_session->takeInput(std::string_view(bytes.constData(), bytes.size()));
            });
        });
    });
}

LoopbackPort::~LoopbackPort() {
    onServerThread([this] {
        // The session refers to the socket and goes first. Deleting the context takes the server
        // and its sockets along, on the thread they live in, before that thread ends.
        m_session.reset();
        delete m_context;
    });
    m_thread.quit();
    m_thread.wait();
}

// Returns once `f` has run, which lets callers capture locals by reference. Called from the server
// thread itself it would deadlock.
void LoopbackPort::onServerThread(const std::function<void()>& f) {
    QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
}

bool LoopbackPort::connected() {
    bool result = false;
    onServerThread([&] { result = m_socket != nullptr; });
    return result;
}

void LoopbackPort::sendData(std::string bytes) {
    onServerThread([&] {
        if (m_session)
            m_session->sendData(bytes);
    });
}

void LoopbackPort::setCts(bool high) {
    onServerThread([&] {
        if (m_session)
            m_session->setCts(high);
    });
}

void LoopbackPort::sendRaw(std::string bytes) {
    onServerThread([&] {
        if (m_socket)
            m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    });
}

void LoopbackPort::drop() {
    onServerThread([this] {
        if (!m_socket)
            return;
        // The session is destroyed before the socket it refers to is given up; the null pointer
        // then lets the next client in.
        m_session.reset();
        m_socket->disconnectFromHost();
        m_socket->deleteLater();
        m_socket = nullptr;
    });
}

std::vector<bool> LoopbackPort::dtr() {
    std::lock_guard lock(m_mutex);
    return m_dtr;
}

std::string LoopbackPort::data() {
    std::lock_guard lock(m_mutex);
    return m_data;
}

GreetingServer::GreetingServer(std::string greeting, bool close) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the address lets the system choose, and getsockname reads the choice back. On
    // failure port() stays 0 and no thread starts.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, greeting = std::move(greeting), close] {
        // Wait for the client: at most 5 s, and not past the destructor.
        pollfd listener{m_listener, POLLIN, 0};
        int polls = 0;
        // 100 polls of 50 ms make the 5 s, and the stop flag is seen between two polls.
        while (!m_stop && polls++ < 100 && ::poll(&listener, 1, 50) == 0)
            continue;
        if (!(listener.revents & POLLIN))
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        // MSG_NOSIGNAL turns a client that has already gone into an error return instead of a
        // SIGPIPE that would end the test process.
        if (!greeting.empty() &&
            ::send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL) < 0) {
            ::close(client);
            return;
        }
        // Hold the connection (bounded) unless told to close it at once.
        for (int i = 0; !close && !m_stop && i < 500; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(client);
    });
}

GreetingServer::~GreetingServer() {
    // The thread polls and accepts on the listener, so it is stopped and joined before the
    // descriptor is closed.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

// Lets the system pick a free port and gives it up again, so that a connection to it is refused.
std::uint16_t closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const std::uint16_t port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace korvex::testing
