#pragma once

#include "bus/arrival.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace korvex {

/// The serial port control the bus link drives (`comInterface`).
///
/// Fixed settings: 9600 baud, no parity, 8 data bits, 1 stop bit, receive buffer 1024,
/// transmit buffer 512. Byte strings are std::string, one byte per char, zero bytes are data.
///
/// Every access may throw Failure; a failed access changes nothing the caller can see.
/// The OnComm handler is called on the GUI thread from its event loop, once per event, each
/// call returning before the next starts; during a call commEvent() gives that event's code
/// (see comm_event.h). The port promises a receive notification whenever characters are
/// waiting (again when more arrive), a send notification once a write has left, and a CTS
/// notification at every change of CTS, either way.
class SerialPort {
public:
    using OnCommHandler = std::function<void()>;

    virtual ~SerialPort() = default;

    /// Selects the port number (1 or 2) that the next open uses. Only while closed.
    virtual void setCommPort(std::int16_t port) = 0;
    /// The port number selected, 1 until set: while open, the port that reads and writes.
    /// Never fails.
    virtual std::int16_t commPort() const = 0;
    /// true opens the selected port or throws; false closes it (closing a closed port is fine).
    virtual void setPortOpen(bool open) = 0;
    /// Drives DTR high or low at once.
    virtual void setDTREnable(bool high) = 0;
    /// Writes every byte in order, zero bytes included, nothing added.
    virtual void setOutput(std::string_view bytes) = 0;
    /// Takes waiting characters out of the receive buffer (as many as the read length
    /// allows: with 0, what the port hands out as one read); empty when none wait.
    virtual std::string input() = 0;
    /// When the characters the last input() took came: the PC's take of the first of them
    /// from the line (Arrival). Asked right after the input(); a port that cannot tell gives
    /// now.
    virtual Arrival inputArrival() { return arrivalNow(); }
    /// Every character waiting, as the reads of Input would return them one after another,
    /// without taking any: they stay for the next read.
    virtual std::string waitingInput() = 0;
    /// The number of characters waiting.
    virtual std::int16_t inBufferCount() = 0;
    /// The read length; 0 means a read takes everything waiting.
    virtual std::int16_t inputLen() = 0;
    /// The code of the event that raised the current notification.
    virtual std::int16_t commEvent() = 0;
    /// Whether a CTS change waits for its notification: a receive path that works in slices
    /// ends its slice early for it. Never fails; false for a port that cannot tell.
    virtual bool ctsChangeWaiting() { return false; }

    /// Sets the one OnComm handler; an empty handler drops notifications.
    void setOnComm(OnCommHandler handler) { m_onComm = std::move(handler); }

protected:
    /// For implementations: delivers one notification to the handler.
    void raiseOnComm() {
        if (m_onComm)
            m_onComm();
    }

private:
    OnCommHandler m_onComm;
};

} // namespace korvex
