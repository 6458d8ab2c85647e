/*
 * Plays a bare TCP client on loopback and records what the server sends. Bytes come in through
 * readOnce alone, which keeps them raw and feeds the same bytes to the Telnet parser, sorting
 * stream data from modem-state notifications; the waiting calls are loops around it. A failed
 * connect leaves m_fd at -1, and the methods that use the socket check for that first.
 */
#include "tests/network/board_sim_client.h"

#include "serial/rfc2217/telnet_codes.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace korvex::testing {

BoardSimClient::BoardSimClient(std::uint16_t port, int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The size must be set before connect, because the TCP window scale is agreed in the
    // handshake.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

BoardSimClient::~BoardSimClient() {
    close();
}

bool BoardSimClient::send(std::string_view bytes) {
    if (m_fd < 0)
        return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would by
    // default kill the test process.
    const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(bytes.size());
}

bool BoardSimClient::readOnce(int ms) {
    if (m_fd < 0)
        return false;
    pollfd waiting{m_fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, ms);
    if (ready < 0)
        return errno == EINTR;
    // Silence is not an end: a timeout returns true, so callers that loop keep waiting.
    if (ready == 0)
        return true;
    char buffer[4096];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0)
        return false;
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    m_received += bytes;
    bool data = false;
    for (const telnet::Event& event : m_parser.feed(bytes)) {
        if (event.kind == telnet::Event::Kind::Data) {
            m_data += event.bytes;
            data = true;
        } else if (event.kind == telnet::Event::Kind::Subnegotiation &&
                   event.option == telnet::kOptionComPort && event.bytes.size() == 2 &&
                   static_cast<std::uint8_t>(event.bytes[0]) ==
                       comport::kNotifyModemstate + comport::kServerOffset) {
            m_modemStates.push_back(static_cast<std::uint8_t>(event.bytes[1]));
        }
    }
    // Counts reads, not events: one read that parses into three data events adds 1.
    if (data)
        ++m_dataReads;
    return true;
}

bool BoardSimClient::endedWithin(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline)
        if (!readOnce(kReadSlice))
            return true;
    return false;
}

bool BoardSimClient::dataWaiting() const {
    int waiting = 0;
    return m_fd >= 0 && ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

void BoardSimClient::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::uint32_t BoardSimClient::dataSegmentsIn() const {
    // Zeroed first, so a kernel that fills in a shorter struct leaves the count at 0.
    tcp_info info{};
    socklen_t length = sizeof info;
    if (m_fd < 0 || ::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return info.tcpi_data_segs_in;
}

long residentKiB(long long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        // Skips the rest of the line so that the next word read is again a key; a line `VmRSS:
        // 5120 kB` gives 5120.
        status.ignore(4096, '\n');
    }
    return 0;
}

} // namespace korvex::testing
