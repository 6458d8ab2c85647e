#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvex {

class EventLog;
class ReceivePath;
class SerialPort;

/// The serial link of the main window: start-up open, port selection, notification dispatch
/// and the send handshake. Works on objects the main window owns and outlive it.
class PortLink {
public:
    /// `MDB_output_string` is the pending output that each CTS change writes; the link only
    /// reads it.
    PortLink(SerialPort& comInterface, EventLog& log, ReceivePath& receivePath,
             const std::string& MDB_output_string);

    /// Sets CommPort to 1 and opens the port. Catches nothing: a PortFailure propagates.
    void startupOpen();

    /// Closes the port, selects port `n`, opens it and lowers DTR. The first failing step
    /// ends the selection silently (nothing logged), leaving the port as that step left it.
    void selectPort(std::int16_t n) noexcept;

    /// The OnComm handler: reads CommEvent and runs the one action of the dispatch table.
    /// Failures become error lines with the prefix "Communications Error, ".
    void OnComm() noexcept;

    /// Called with the bytes of each write of the pending output that the port took. The
    /// handler must not throw.
    void setOnOutputWritten(std::function<void(std::string_view bytes)> handler) {
        m_onOutputWritten = std::move(handler);
    }

private:
    SerialPort& m_port;
    EventLog& m_log;
    ReceivePath& m_receivePath;
    const std::string& m_pendingOutput;
    std::function<void(std::string_view)> m_onOutputWritten;
};

} // namespace korvex
