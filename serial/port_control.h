#pragma once

#include "bus/failure.h"
#include "bus/failure_numbers.h"
#include "bus/serial_port.h"
#include "serial/port_address.h"
#include "serial/port_events.h"
#include "serial/report_framer.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

class PortBackend;
class ReadinessLoop;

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
/// Holds the port map and opens the backend that the selected number leads to. The receive
/// buffer is the backend's framed one: InBufferCount counts the characters of the complete
/// reports waiting, Input takes the oldest complete report whole (inputArrival() tells when
/// it came), waitingInput() shows them all without taking.
///
/// The one queue of notifications: the backend posts to it on the GUI thread at any time,
/// helper threads through postFromThread() and postLoss(). Notifications are handed to OnComm from
/// the Qt event loop, one per turn of the loop, each call returning before the next starts (never
/// nested, never from inside an access); from a post, either way in, to OnComm is one queued
/// hop. The queue stays bounded whatever the peer sends:
/// - a receive notification, and an error notification of each kind, is queued at most
///   once: later ones join the one waiting;
/// - a CTS change goes ahead of a receive notification already queued (the handshake must
///   not wait for the decoder); CTS changes keep their order among themselves;
/// - of each other code at most kMaxQueuedPerCode wait; later ones are dropped.
/// A lost port drops what is queued, raises one receive notification and then nothing
/// more until it is closed. Its loss is told once: the first access that meets it throws it
/// (a write, or a receive read once what came before the loss is taken); later receive
/// reads find nothing waiting, so that one pass logs the loss once. Closing drops the
/// queue. Must live on the GUI thread.
class PortControl final : public SerialPort, private PortEvents {
public:
    static constexpr std::size_t kReceiveBufferSize = ReportFramer::kReceiveBufferSize;
    /// At most this many notifications of one code wait in the queue (CTS changes and the
    /// other modem lines, send notifications).
    static constexpr std::size_t kMaxQueuedPerCode = 64;

    using BackendFactory = std::function<std::unique_ptr<PortBackend>(const PortAddress&)>;

    /// `factory` makes the backend for a port at each open (makeBackend by default).
    explicit PortControl(PortMap ports, BackendFactory factory = {});
    ~PortControl() override;

    PortControl(const PortControl&) = delete;
    PortControl& operator=(const PortControl&) = delete;

    /// Completes the report still arriving, quiet or not, so that Input takes it next; a
    /// program that stops reads it before closing. Does nothing while closed.
    void completeArriving();

    /// The report gap the backends frame with (unless set, each backend's own default:
    /// ReportFramer::kDefaultGap, a network port's longer one); takes effect at the next open.
    void setReportGap(std::chrono::milliseconds gap) { m_reportGap = gap; }

    /// Any number while closed (an open of a number other than 1 or 2 fails with
    /// kUnknownPort); fails with kPortOpen while open.
    void setCommPort(std::int16_t port) override;
    /// true makes and opens the backend of the selected port; on failure the port stays closed
    /// and the backend's failure propagates. Fails with kAlreadyOpen when open. false closes,
    /// dropping waiting characters and queued events.
    void setPortOpen(bool open) override;
    using OpenDone = std::function<void(std::optional<Failure> failure)>;
    /// Opens the selected port as setPortOpen(true) does, without holding up the thread for a
    /// slow peer (an RFC 2217 server): `done` is called later from the event loop, with the
    /// failure, or without one once the port is open. Fails at once, as setPortOpen(true),
    /// when open or opening or for an unknown number. setPortOpen(false) meanwhile cancels
    /// the open (`done` is not called).
    void openAsync(OpenDone done);
    /// These fail with kNotOpen while closed, and with the backend's failure otherwise
    /// (the receive reads with the loss once, see above).
    void setDTREnable(bool high) override;
    void setOutput(std::string_view bytes) override;
    std::string input() override;
    /// The arrival of the report the last input() took; now when it took none.
    Arrival inputArrival() override { return m_inputArrival; }
    std::string waitingInput() override;
    std::int16_t inBufferCount() override;
    /// Always 0; never fails.
    std::int16_t inputLen() override;
    /// The code of the notification being handled (of the last one after it); 0 after an open.
    std::int16_t commEvent() override;
    /// Whether a CTS change is queued, or was posted by a helper thread and not yet taken in.
    bool ctsChangeWaiting() override;

    std::int16_t commPort() const override { return m_commPort; }
    bool isOpen() const { return m_backend != nullptr; }
    /// The written form of the selected port, or empty when the number is not in the map.
    std::string selectedPortText() const;

private:
    /// The backend of the selected port, not yet open; fails as setPortOpen(true) does.
    std::unique_ptr<PortBackend> makeSelectedBackend();
    /// Takes an open backend as the port's.
    void adopt(std::unique_ptr<PortBackend> backend);
    void cancelOpen();
    void post(std::int16_t code) override;
    void postFromThread(std::int16_t code) override;
    void postLoss() override;
    void requireOpen() const;
    /// Runs a receive read; once the port's loss was thrown, gives `nothing` instead of it.
    template <typename Read, typename Result> Result readReceived(Read read, Result nothing);
    /// Rethrows `failure`, noting whether it is the port's loss.
    [[noreturn]] void rethrow(const Failure& failure);
    /// Queues `code` by the rules above, without scheduling.
    void enqueue(std::int16_t code);
    /// The loss: drops the queue, queues one receive notification and silences the port.
    void silenceForLoss();
    void clearQueue();
    /// Schedules a turn from the GUI thread, and from any thread with the mutex held.
    void schedulePump();
    void schedulePumpLocked();
    /// One turn: takes what helper threads posted, then delivers the oldest notification.
    void pump();

    PortMap m_ports;
    BackendFactory m_factory;
    std::optional<std::chrono::milliseconds> m_reportGap;
    Arrival m_inputArrival{};
    std::int16_t m_commPort = 1;
    std::unique_ptr<PortBackend> m_backend;
    /// The backend of an openAsync() that has not ended, and which open is the latest.
    std::unique_ptr<PortBackend> m_opening;
    std::uint64_t m_openAttempt = 0;
    std::deque<std::int16_t> m_queue;
    bool m_silenced = false;
    bool m_lossTold = false;
    std::int16_t m_commEvent = 0;
    bool m_delivering = false;
    /// What helper threads posted, waiting for the GUI thread, whether a CTS change is among
    /// it, whether the loss was posted, and whether a pump is queued (all guarded by the
    /// mutex).
    std::mutex m_fromThreadsMutex;
    std::vector<std::int16_t> m_fromThreads;
    bool m_ctsFromThreads = false;
    bool m_lossFromThreads = false;
    bool m_pumpScheduled = false;
    QObject m_context;
    /// The thread's loop when it has deadlines of its own (the recorder's), and the deadline
    /// that runs the turns scheduled on the GUI thread.
    ReadinessLoop* m_loop = nullptr;
    int m_pumpDeadline = 0;
};

} // namespace korvex
