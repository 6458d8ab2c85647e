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

class ReadinessLoop;

/// Where a device backend reads what the line brings.
enum class DeviceReading {
    /// A helper thread of its own (TtyReader) takes each arrival as it comes, so stamps and
    /// gaps stay the line's while the GUI thread paints.
    OwnThread,
    /// The GUI thread's event loop watches the tty and reads it there: no thread, and each
    /// report completes, is taken and handed on in one thread without a hand-over. For a
    /// program whose GUI thread does nothing but take reports (the recorder, whose event loop
    /// waits in one epoll set).
    EventLoop,
};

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
/// Received characters are taken as they arrive, with their time, into the framed receive
/// buffer, by a helper thread (TtyReader) or by the event loop (see DeviceReading); while that
/// is full they wait in the kernel, whose overflow the driver counts and reports (1008). Read
/// by the event loop, a report completes at a quiet only when the tty holds nothing unread
/// (FIONREAD), so a loop held up never splits one. CTS, DSR, CD and ring changes come from a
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

    /// Where the characters are read (OwnThread unless set); set before open().
    void setReading(DeviceReading reading) { m_reading = reading; }

    void setDtr(bool high) override;
    void write(std::string_view bytes) override;

private:
    void openPort() override;
    void closePort() noexcept override;
    void roomMade() override;
    /// Read by its own thread: false, that thread completes the reports (it alone can tell
    /// the tty was empty). Read by the event loop: whether the tty holds nothing.
    bool nothingUnread() override;

    void checkDevice() const;
    /// Refuses a device that is an active system console.
    void refuseConsole(dev_t device) const;
    void configure();
    void askLowLatency();
    void startWatching();
    void startReader();
    /// Event-loop reading: takes what the tty holds, up to the room there is.
    void onReadable();
    /// Event-loop reading: pauses or resumes the watch of the tty (a failure to resume loses
    /// the port).
    void watchReadable(bool watched);
    void onWritable();
    void checkDrained();
    /// Where the characters are read: error notifications for the driver's counts that rose.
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
    DeviceReading m_reading = DeviceReading::OwnThread;
    std::unique_ptr<QObject> m_context;
    /// Event-loop reading: what watches the tty for what it brings (paused while the receive
    /// buffer is full, and once lost), the loop itself when it is a ReadinessLoop, else a
    /// notifier.
    ReadinessLoop* m_readinessLoop = nullptr;
    QSocketNotifier* m_readNotifier = nullptr;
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
