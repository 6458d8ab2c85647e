#pragma once

#include "bus/failure_numbers.h"
#include "bus/serial_port.h"
#include "port_spec.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace korvex {

class PortBackend;

/// Failure numbers of the port control's own (the OS's are errno values).
namespace PortControlFailure {
/// The port number selected is neither 1 nor 2.
inline constexpr std::int32_t kUnknownPort = failureNumber(OwnFailure::UnknownPort);
/// The port number cannot change while the port is open.
inline constexpr std::int32_t kPortOpen = failureNumber(OwnFailure::PortOpen);
/// The port is already open.
inline constexpr std::int32_t kAlreadyOpen = failureNumber(OwnFailure::AlreadyOpen);
/// The access needs an open port.
inline constexpr std::int32_t kNotOpen = failureNumber(OwnFailure::NotOpen);
} // namespace PortControlFailure

/// `comInterface`: the SerialPort the bus link drives, over the backend of the selected port.
///
/// Holds the port map and opens the backend that the selected number leads to. Keeps the
/// receive buffer of kReceiveBufferSize characters: InBufferCount and Input first take from the
/// backend what it holds at that moment, as much as fits; the rest stays in the backend.
///
/// Events of the backend are queued and handed to OnComm from the Qt event loop, one per turn
/// of the loop, each call returning before the next starts (never nested, never from inside an
/// access). While a receive event waits in the queue, further receive events join it. Closing
/// drops the queue. Must live on the GUI thread.
class PortControl final : public SerialPort {
public:
    static constexpr std::size_t kReceiveBufferSize = 1024;

    using BackendFactory = std::function<std::unique_ptr<PortBackend>(const PortSpec&)>;

    /// `factory` makes the backend for a port at each open (makeBackend by default).
    explicit PortControl(PortMap ports, BackendFactory factory = {});
    ~PortControl() override;

    PortControl(const PortControl&) = delete;
    PortControl& operator=(const PortControl&) = delete;

    /// Any number while closed (an open of a number other than 1 or 2 fails with
    /// kUnknownPort); fails with kPortOpen while open.
    void setCommPort(std::int16_t port) override;
    /// true makes and opens the backend of the selected port; on failure the port stays closed
    /// and the backend's failure propagates. Fails with kAlreadyOpen when open. false closes,
    /// dropping waiting characters and queued events.
    void setPortOpen(bool open) override;
    /// These fail with kNotOpen while closed, and with the backend's failure otherwise.
    void setDTREnable(bool high) override;
    void setOutput(std::string_view bytes) override;
    std::string input() override;
    std::int16_t inBufferCount() override;
    /// Always 0; never fails.
    std::int16_t inputLen() override;
    /// The code of the notification being handled (of the last one after it); 0 after an open.
    std::int16_t commEvent() override;

    std::int16_t commPort() const { return m_commPort; }
    bool isOpen() const { return m_backend != nullptr; }
    /// The written form of the selected port, or empty when the number is not in the map.
    std::string selectedPortText() const;

private:
    void requireOpen() const;
    /// Moves what the backend holds into the receive buffer, up to its free space.
    void fillBuffer();
    void enqueue(std::int16_t code);
    void scheduleDelivery();
    void deliverNext();

    PortMap m_ports;
    BackendFactory m_factory;
    std::int16_t m_commPort = 1;
    std::unique_ptr<PortBackend> m_backend;
    std::string m_buffer;
    std::deque<std::int16_t> m_queue;
    std::int16_t m_commEvent = 0;
    bool m_deliveryScheduled = false;
    bool m_delivering = false;
    QObject m_context;
};

} // namespace korvex
