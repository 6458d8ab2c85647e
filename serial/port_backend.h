#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace korvex {

/// One way of reaching the interface board (a tty device, an RFC 2217 server, the simulated
/// board). The port control (the SerialPort the link drives) owns one backend while the port
/// is open and keeps the receive buffer, CommEvent and InputLen itself.
///
/// All calls happen on the GUI thread. Failures throw PortFailure: OS failures with errno and
/// its strerror text, others with a number of the backend's own and a plain description.
/// After a failed open() the backend is closed.
class PortBackend {
public:
    /// Receives one event code (see bus/comm_event.h). The backend calls it from the GUI
    /// thread's event loop, never from inside one of its own calls, never from another thread.
    using EventSink = std::function<void(std::int16_t code)>;

    virtual ~PortBackend() = default;

    /// Opens at 9600 8N1 with no flow control; throws when the board cannot be reached.
    virtual void open() = 0;
    /// Closes and releases the port; stops every notification. Safe on a closed backend.
    virtual void close() noexcept = 0;
    /// Drives DTR high or low.
    virtual void setDtr(bool high) = 0;
    /// Queues the bytes for sending, in order, nothing added; the send event follows once
    /// they have left.
    virtual void write(std::string_view bytes) = 0;
    /// Appends to `out` at most `max` of the bytes received so far, in order, without waiting.
    /// What is not taken stays for a later call. Throws once the connection is lost.
    virtual void readInto(std::string& out, std::size_t max) = 0;

    /// Sets where events go; set before open().
    void setEventSink(EventSink sink) { m_sink = std::move(sink); }

protected:
    void emitEvent(std::int16_t code) {
        if (m_sink)
            m_sink(code);
    }

private:
    EventSink m_sink;
};

} // namespace korvex
