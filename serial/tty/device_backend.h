#pragma once

#include "bus/failure_numbers.h"
#include "serial/port_backend.h"
#include "serial/tty/line_error_counter.h"
#include "serial/tty/modem_thread.h"
#include "serial/tty/tty_reader.h"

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
/// the open (CLOCAL), no flow control, and the driver asked for low latency
/// (ASYNC_LOW_LATENCY, which USB adapters turn into a 1 ms latency timer) where it allows;
/// close() gives the driver its flags back. Other failures are the OS's errno.
///
/// Received characters are taken by a helper thread (TtyReader) as they arrive, with their
/// time, into the framed receive buffer; while that is full they wait in the kernel, whose
/// overflow the driver counts and reports (1008). CTS, DSR, CD and ring changes come from a
/// second helper thread (none on a pseudo-terminal, which has no modem lines); break, framing,
/// overrun, kernel buffer overrun and parity errors from the driver's counts whenever data
/// arrives; send once the written bytes have left the driver's queue.
///
/// Unplug or hang-up: the port is lost once (see PortBackend::lose), with the error met
/// (EIO for a hang-up). setDtr() fails with ENOTTY on a pseudo-terminal.
class DeviceBackend final : public PortBackend {
public:
    static constexpr const char* kConsolesFile = "/proc/consoles";
    static constexpr std::int32_t kConsoleRefused = failureNumber(OwnFailure::ConsoleRefused);
    static constexpr std::int32_t kTransmitBufferFull =
        failureNumber(OwnFailure::TransmitBufferFull);
    static constexpr std::size_t kTransmitBufferSize = 512;

    explicit DeviceBackend(std::string path, std::string consolesFile = kConsolesFile);
    ~DeviceBackend() override;

    void setDtr(bool high) override;
    void write(std::string_view bytes) override;

private:
    void openPort() override;
    void closePort() noexcept override;
    void roomMade() override;
    /// The reader thread completes the reports: it alone can tell the tty was empty.
    bool nothingUnread() override { return false; }

    void checkDevice() const;
    /// Refuses a device that is an active system console.
    void refuseConsole(dev_t device) const;
    void configure();
    void askLowLatency();
    void startWatching();
    void onWritable();
    void checkDrained();
    /// On the reader thread: error notifications for the driver's counts that rose.
    void postLineErrors();
    void markLost(int error);
    [[noreturn]] void failAccess(int error);
    /// Fails with EBADF on a closed backend, and with the loss once lost.
    void requireUsable() const;

    std::string m_path;
    std::string m_consolesFile;
    int m_fd = -1;
    /// The driver's serial flags before the open, to give back on close.
    std::optional<int> m_savedSerialFlags;
    std::unique_ptr<QObject> m_context;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer* m_drainTimer = nullptr;
    std::string m_outgoing;
    bool m_sendPending = false;
    bool m_countersRefused = false;
    LineErrorCounter m_lineErrors;
    TtyReader m_reader;
    ModemThread m_modemThread;
};

} // namespace korvex
