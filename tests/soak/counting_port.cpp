/*
 * Counts each notification by kind and hands it on; m_inside stays set during raiseOnComm(), so
 * one arriving meanwhile is marked as nested.
 */
#include "tests/soak/counting_port.h"

#include "bus/comm_event.h"

namespace korvex::soak {

CountingPort::CountingPort(std::unique_ptr<SerialPort> port)
    : m_port(std::move(port)) {
    m_port->setOnComm([this] {
        if (m_inside)
            m_nested = true;
        ++(m_port->commEvent() == CommEvent::kReceive ? m_receives : m_others);
        m_inside = true;
        raiseOnComm();
        m_inside = false;
    });
}

} // namespace korvex::soak
