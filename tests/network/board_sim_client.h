#pragma once

#include "serial/telnet_parser.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::testing {

/// A plain TCP client of korvex-board-sim on 127.0.0.1, for what a library client hides:
/// the segments data arrives in, a client that never reads, a close with data unread.
/// Every wait is bounded; nothing here throws.
class BoardSimClient {
public:
    /// Connects to 127.0.0.1:`port`; `receiveBuffer` > 0 sets SO_RCVBUF first (a small one
    /// makes a client that never reads stall the sender soon).
    explicit BoardSimClient(std::uint16_t port, int receiveBuffer = 0);
    ~BoardSimClient();
    BoardSimClient(const BoardSimClient&) = delete;
    BoardSimClient& operator=(const BoardSimClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    /// Sends what the socket takes now without waiting; false when not all of it went.
    bool send(std::string_view bytes);
    /// One read, waiting at most `ms` for something to arrive; what came is appended to
    /// received() and parsed. False at the end of the connection or on an error.
    bool readOnce(int ms);
    /// Reads until `done` holds, the connection ends or `ms` have passed; returns `done()`.
    template <typename Done> bool readUntil(Done done, int ms);
    /// True once the server has ended the connection (end of stream or reset), waiting at
    /// most `ms` and reading what comes before.
    bool endedWithin(int ms);
    /// True when data waits in the socket, unread.
    bool dataWaiting() const;
    /// Closes the connection now.
    void close();

    /// Everything received, as raw bytes.
    const std::string& received() const { return m_received; }
    /// Stream data received, Telnet commands removed.
    const std::string& data() const { return m_data; }
    /// Reads that brought stream data.
    std::size_t dataReads() const { return m_dataReads; }
    /// The values of every NOTIFY-MODEMSTATE received, in order.
    const std::vector<std::uint8_t>& modemStates() const { return m_modemStates; }
    /// TCP segments with data the kernel has received on this connection.
    std::uint32_t dataSegmentsIn() const;

private:
    static constexpr int kReadSlice = 20;

    int m_fd = -1;
    std::string m_received;
    std::string m_data;
    std::size_t m_dataReads = 0;
    std::vector<std::uint8_t> m_modemStates;
    telnet::Parser m_parser;
};

template <typename Done> bool BoardSimClient::readUntil(Done done, int ms) {
    constexpr int kSlice = 20;
    for (int waited = 0; !done() && waited < ms; waited += kSlice)
        if (!readOnce(kSlice))
            break;
    return done();
}

/// The resident memory of process `pid` in KiB (VmRSS), 0 when it cannot be read.
long residentKiB(long long pid);

} // namespace korvex::testing
