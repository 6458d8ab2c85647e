#pragma once

#include "bus/failure_numbers.h"
#include "bus/port_failure.h"
#include "modem_event_counter.h"
#include "modem_thread.h"
#include "port_backend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QSocketNotifier;
class QTimer;

namespace korvex {

/// A serial device through termios: a USB serial adapter, a built-in port, a pseudo-terminal.
///
/// open() refuses, before opening anything, what is not a character device (ENOTTY) and a
/// device that is an active system console (kConsoleRefused; the consoles come from
/// `consolesFile`, /proc/consoles by default); after opening it refuses what is not a tty
/// (ENOTTY). It takes the device for itself with flock and TIOCEXCL: a device another program
/// holds fails with EBUSY. Then raw 9600 8N1, receiver on, modem control lines ignored for
/// the open (CLOCAL), no flow control. Other failures are the OS's errno.
///
/// Events: receive when data arrives (again when more arrives; data left unread is held, up
/// to kHoldLimit, then left in the OS); CTS, DSR, CD and ring changes from a helper thread
/// (none on a pseudo-terminal, which has no modem lines); break, framing, overrun, kernel
/// buffer overrun and parity errors from the driver's counts whenever data arrives; send once
/// the written bytes have left the driver's queue.
///
/// Unplug or hang-up: the device is no longer watched, one receive event is raised (unless an
/// access met it and failed), the data held can still be read, and then every access fails
/// with the error met (EIO for a hang-up) until close(). setDtr() fails with ENOTTY on a
/// pseudo-terminal.
class DeviceBackend final : public PortBackend {
public:
    static constexpr const char* kConsolesFile = "/proc/consoles";
    /// Failure number of a device that is an active system console.
    static constexpr std::int32_t kConsoleRefused = failureNumber(OwnFailure::ConsoleRefused);
    /// Failure number of a write that does not fit beside the bytes still waiting to go out.
    static constexpr std::int32_t kTransmitBufferFull =
        failureNumber(OwnFailure::TransmitBufferFull);
    static constexpr std::size_t kTransmitBufferSize = 512;
    static constexpr std::size_t kHoldLimit = 4096;

    explicit DeviceBackend(std::string path, std::string consolesFile = kConsolesFile);
    ~DeviceBackend() override;

    void open() override;
    void close() noexcept override;
    void setDtr(bool high) override;
    void write(std::string_view bytes) override;
    void readInto(std::string& out, std::size_t max) override;

private:
    void checkDevice() const;
    void configure();
    void startWatching();
    void onReadable();
    void onWritable();
    void checkDrained();
    /// Reads what the OS holds, up to kHoldLimit; returns whether anything came. A hang-up
    /// met here raises a receive event only when `notifyLoss`.
    bool pull(bool notifyLoss);
    void postLineErrors();
    void markLost(int error, bool notify);
    [[noreturn]] void failAccess(int error);
    /// Fails with EBADF on a closed backend.
    void requireOpen() const;
    /// Also fails once the device is lost.
    void requireUsable() const;
    void post(std::int16_t code);

    std::string m_path;
    std::string m_consolesFile;
    int m_fd = -1;
    std::unique_ptr<QObject> m_context;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer* m_drainTimer = nullptr;
    std::string m_received;
    std::string m_outgoing;
    bool m_sendPending = false;
    bool m_countersRefused = false;
    LineErrorCounter m_lineErrors;
    std::optional<PortFailure> m_lost;
    ModemThread m_modemThread;
};

} // namespace korvex
