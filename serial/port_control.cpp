#include "port_control.h"

#include "backend_factory.h"
#include "bus/comm_event.h"
#include "bus/port_failure.h"
#include "port_backend.h"

#include <algorithm>
#include <utility>

namespace korvex {

PortControl::PortControl(PortMap ports, BackendFactory factory)
    : m_ports(std::move(ports))
    , m_factory(factory ? std::move(factory) : BackendFactory(&makeBackend)) {}

PortControl::~PortControl() {
    setPortOpen(false);
}

void PortControl::setCommPort(std::int16_t port) {
    if (isOpen())
        throw PortFailure(PortControlFailure::kPortOpen,
                          "The port number cannot change while the port is open");
    m_commPort = port;
}

void PortControl::setPortOpen(bool open) {
    if (!open) {
        if (m_backend)
            m_backend->close();
        m_backend.reset();
        m_buffer.clear();
        m_queue.clear();
        return;
    }
    if (isOpen())
        throw PortFailure(PortControlFailure::kAlreadyOpen, "The port is already open");
    const PortSpec* portSpec = m_ports.find(m_commPort);
    if (!portSpec)
        throw PortFailure(PortControlFailure::kUnknownPort,
                          "There is no Comm " + std::to_string(m_commPort) +
                              "; the ports are Comm 1 and Comm 2");
    std::unique_ptr<PortBackend> backend = m_factory(*portSpec);
    backend->setEventSink([this](std::int16_t code) { enqueue(code); });
    backend->open();
    m_backend = std::move(backend);
    m_commEvent = 0;
}

void PortControl::setDTREnable(bool high) {
    requireOpen();
    m_backend->setDtr(high);
}

void PortControl::setOutput(std::string_view bytes) {
    requireOpen();
    m_backend->write(bytes);
}

std::string PortControl::input() {
    requireOpen();
    fillBuffer();
    return std::exchange(m_buffer, {});
}

std::int16_t PortControl::inBufferCount() {
    requireOpen();
    fillBuffer();
    return static_cast<std::int16_t>(m_buffer.size());
}

std::int16_t PortControl::inputLen() {
    return 0;
}

std::int16_t PortControl::commEvent() {
    return m_commEvent;
}

std::string PortControl::selectedPortText() const {
    const PortSpec* portSpec = m_ports.find(m_commPort);
    return portSpec ? portSpecText(*portSpec) : std::string();
}

void PortControl::requireOpen() const {
    if (!isOpen())
        throw PortFailure(PortControlFailure::kNotOpen, "The port is not open");
}

void PortControl::fillBuffer() {
    if (m_buffer.size() >= kReceiveBufferSize)
        return;
    try {
        m_backend->readInto(m_buffer, kReceiveBufferSize - m_buffer.size());
    } catch (const PortFailure&) {
        // Characters already in the buffer are still handed out; the backend keeps failing,
        // so the first access that finds the buffer empty reports the failure.
        if (m_buffer.empty())
            throw;
    }
}

void PortControl::enqueue(std::int16_t code) {
    if (!isOpen())
        return;
    if (code == CommEvent::kReceive &&
        std::find(m_queue.begin(), m_queue.end(), CommEvent::kReceive) != m_queue.end())
        return;
    m_queue.push_back(code);
    scheduleDelivery();
}

void PortControl::scheduleDelivery() {
    if (m_deliveryScheduled)
        return;
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(
        &m_context, [this] { deliverNext(); }, Qt::QueuedConnection);
}

void PortControl::deliverNext() {
    m_deliveryScheduled = false;
    // A handler that runs a nested event loop must not get a second notification inside
    // the first; the outer delivery schedules the next one when it returns.
    if (m_delivering || m_queue.empty())
        return;
    m_commEvent = m_queue.front();
    m_queue.pop_front();
    m_delivering = true;
    raiseOnComm();
    m_delivering = false;
    if (!m_queue.empty())
        scheduleDelivery();
}

} // namespace korvex
