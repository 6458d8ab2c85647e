#pragma once

#include "bus/serial_port.h"

#include <array>
#include <cstdint>
#include <memory>

namespace korvex::soak {

/// The port control as the main window sees it, counting the notifications it hands on.
/// Every access goes to the port behind it unchanged.
class CountingPort final : public SerialPort {
public:
    explicit CountingPort(std::unique_ptr<SerialPort> port);

    void setCommPort(std::int16_t port) override { m_port->setCommPort(port); }
    std::int16_t commPort() const override { return m_port->commPort(); }
    void setPortOpen(bool open) override { m_port->setPortOpen(open); }
    void setDTREnable(bool high) override { m_port->setDTREnable(high); }
    void setOutput(std::string_view bytes) override { m_port->setOutput(bytes); }
    std::string input() override { return m_port->input(); }
    std::string waitingInput() override { return m_port->waitingInput(); }
    std::int16_t inBufferCount() override { return m_port->inBufferCount(); }
    std::int16_t inputLen() override { return m_port->inputLen(); }
    std::int16_t commEvent() override { return m_port->commEvent(); }

    /// Receive notifications handled, and whether any started inside another.
    std::int64_t receiveNotifications() const { return m_receives; }
    std::int64_t otherNotifications() const { return m_others; }
    bool nested() const { return m_nested; }

private:
    std::unique_ptr<SerialPort> m_port;
    std::int64_t m_receives = 0;
    std::int64_t m_others = 0;
    bool m_inside = false;
    bool m_nested = false;
};

} // namespace korvex::soak
