#pragma once

#include "bus/failure.h"
#include "serial/gap_timer.h"
#include "serial/report_framer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class QObject;

namespace korvex {

class PortEvents;

/// One way of reaching the interface board (a tty device, an RFC 2217 server, the simulated
/// board), with the part every backend shares:
/// - the framed receive buffer (ReportFramer): what a backend receives is cut into reports
///   by the report gap and the board's text, each stamped with its first character's
///   arrival; one receive notification per complete report; waitingCount(), takeReport() and
///   waitingText() serve InBufferCount, Input and the look at what waits. A report completes
///   at a quiet only when its source looked and found nothing more waiting: a helper thread
///   that reads says so itself (settleOnThread()); for a source read on the GUI thread the
///   gap timer and the receive reads ask nothingUnread() first;
/// - the loss of the port: one failure, then silence (see lose());
/// - the send notification once the written bytes' time on a 9600 baud line has passed.
///
/// open(), close(), setDtr(), write() and the receive calls happen on the GUI thread.
/// Failures throw Failure: OS failures with errno and its strerror text, others with a
/// korvex number (bus/failure.h) and a plain description. After a failed open() the
/// backend is closed.
class PortBackend {
public:
    using Clock = ReportFramer::Clock;

    virtual ~PortBackend();

    PortBackend(const PortBackend&) = delete;
    PortBackend& operator=(const PortBackend&) = delete;

    /// Opens at 9600 8N1 with no flow control; throws when the board cannot be reached.
    void open();
    /// Called when an openAsync() ends: with its failure, or without one once open.
    using OpenDone = std::function<void(std::optional<Failure> failure)>;
    /// Opens as open() does without holding up the thread for a slow peer: `done` is called
    /// later, from the event loop (never from inside openAsync()); it may close the backend
    /// but must not destroy it (post that). After a failure the backend is closed. A
    /// close() before the end cancels the open: `done` is not called then. The backend's
    /// own openPortAsync() does the work.
    void openAsync(OpenDone done);
    /// Closes and releases the port; stops every notification and drops what is held,
    /// the report still arriving included. Safe on a closed backend.
    void close() noexcept;
    /// Drives DTR high or low.
    virtual void setDtr(bool high) = 0;
    /// Queues the bytes for sending, in order, nothing added; the send notification follows
    /// once they have left.
    virtual void write(std::string_view bytes) = 0;

    /// The receive side is the common part's for every backend; a backend that stands in
    /// front of another one (in tests and benchmarks) hands these on to it.

    /// The characters of the complete reports waiting. Throws the loss failure once the port
    /// is lost and nothing waits, and EBADF while closed.
    virtual std::size_t waitingCount();
    /// Takes the oldest complete report whole with its arrival (empty text when none waits);
    /// throws as waitingCount() does.
    virtual FramedReport takeReport();
    /// Every complete report waiting, oldest first, without taking any; throws as
    /// waitingCount() does.
    virtual std::string waitingText();

    /// Completes the report still arriving now, quiet or not, so that takeReport() hands it
    /// out (for a program that stops and keeps what came).
    void completeArriving();

    /// Whether the port is lost (see lose()); any thread.
    bool isLost() const;

    /// Sets where notifications go; set before open().
    void setEvents(PortEvents* events) { m_events = events; }
    /// The report gap (1..1000 ms); set before open(). ReportFramer::kDefaultGap unless set
    /// (a backend may start with a default of its own).
    void setReportGap(std::chrono::milliseconds gap);

protected:
    PortBackend();

    /// The backend's own open and close. closePort() must stop every helper thread before
    /// it returns.
    virtual void openPort() = 0;
    virtual void closePort() noexcept = 0;
    /// The backend's own open without waiting: calls `done` once when it ended (from
    /// anywhere, even from inside this call), never after closePort(). By default
    /// openPort() then `done`, for a backend whose open does not wait on a peer.
    virtual void openPortAsync(OpenDone done);
    /// Called on the GUI thread when a take made room in the receive buffer, for a source
    /// that stopped reading while it was full.
    virtual void roomMade() {}

    /// GUI thread: a source that runs on the GUI thread hands over what was due by now (its
    /// timers may have been held up); called before the framer judges the line quiet.
    virtual void catchUp() {}
    /// GUI thread, after catchUp(): whether the source surely holds nothing received that
    /// the framer has not been given, so that a quiet judged now is the line's. A source read
    /// by a helper thread of its own answers false: that thread completes the reports.
    virtual bool nothingUnread() { return true; }

    /// GUI thread: bytes taken at `at` (now unless the source knows better; times never go
    /// back). What does not fit is dropped with one receive overflow notification (for
    /// sources that cannot wait).
    void received(std::string_view bytes, const Arrival& at = arrivalNow());
    /// GUI thread: for a source that knows the line's own times (the simulated line): nothing
    /// came between the last arrival and `at`, so a report whose gap passed by then is
    /// complete.
    void lineQuietUntil(Clock::time_point at);
    /// Any thread: bytes taken at `at`; takes at most receiveRoom() of them.
    void receivedOnThread(std::string_view bytes, const Arrival& at);
    /// Any thread: the source looked at `now` or later and found nothing waiting; completes
    /// the report in progress when its deadline has come.
    void settleOnThread(Clock::time_point now);
    /// Any thread: from when a look that finds nothing waiting completes the report in
    /// progress.
    std::optional<Clock::time_point> receiveDeadline() const;
    /// Any thread: how many characters may be received now.
    std::size_t receiveRoom() const;

    /// Any thread: the port is gone. The first call keeps `failure` (later calls are
    /// ignored), completes the report in progress, and tells the port control, which drops
    /// what is queued and raises one receive notification. What was received can still be
    /// taken; then every receive call, setDtr() and write() fail with `failure` (see
    /// throwIfLost()) until close().
    void lose(const Failure& failure);
    /// Throws the loss failure once the port is lost.
    void throwIfLost() const;

    /// GUI thread: queues a notification.
    void notify(std::int16_t code);
    /// Any thread: queues a notification through the port control's thread-safe way in.
    void notifyFromThread(std::int16_t code);
    /// Any thread: tells the port control that the port is lost (lose() does; a backend that
    /// stands in front of another one hands the other's loss on with it).
    void notifyLoss();
    /// GUI thread: raises the send notification once `bytes` had their time on a 9600
    /// baud line from now; dropped when the port closes first.
    void sendAfterLineTime(std::size_t bytes);

private:
    void armGapTimer(std::chrono::milliseconds atLeast = std::chrono::milliseconds(0));
    void onGapTimer();
    /// With m_mutex held: settles the report in progress and gives the loss to throw when
    /// nothing waits.
    void settleForReading(std::unique_lock<std::mutex>& lock);
    void resetShared() noexcept;

    PortEvents* m_events = nullptr;
    mutable std::mutex m_mutex;
    ReportFramer m_framer;
    std::optional<Failure> m_lost;
    bool m_open = false;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<GapTimer> m_gapTimer;
    std::uint64_t m_generation = 0;
};

} // namespace korvex
