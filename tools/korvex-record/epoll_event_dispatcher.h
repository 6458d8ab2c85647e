#pragma once

#include "serial/readiness_loop.h"

#include <QAbstractEventDispatcher>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QSocketNotifier;

namespace korvex::record {

/// The recorder's event loop: Qt's event dispatcher over one epoll set.
///
/// Every socket notifier's descriptor is in the set, so a wake-up is one epoll_wait that names
/// the descriptors ready, and costs nothing for those that are not: the recorder wakes for
/// each character of each port, and Qt's own loop polls every descriptor at each wake-up.
///
/// Behaves as Qt's UNIX dispatcher where the recorder can tell:
/// - each pass first sends the posted events, then waits (unless told not to, or something
///   was posted meanwhile) for a descriptor, a timer or a wake-up, then activates the ready
///   notifiers (read on input, hang-up or error; write on room or error; exception on urgent
///   data), then the timers that are due; it is true when it handled anything;
/// - a notifier disabled or deleted during the pass is not activated after it;
/// - a timer fires at or after its deadline, once a pass at most, never inside its own
///   timer event; a repeating one is due again an interval after its last deadline (or after
///   now, when it fell behind); every timer type is kept to the millisecond;
/// - wakeUp() and interrupt() may be called from any thread; from the loop's own thread they
///   cost no system call;
/// - awake() and aboutToBlock() are emitted only while something is connected to them.
/// As a ReadinessLoop it also calls a function directly for a readable descriptor (the ttys),
/// in the same pass and order as the notifiers, and at a deadline, with the timers.
/// Descriptors with notifiers and excluded by the pass's flags stay ready for a later pass;
/// one that epoll refuses (a regular file, /dev/null) is always ready, as poll(2) has it.
/// A notifier's descriptor is closed only after the notifier is disabled or deleted (a
/// descriptor with a copy elsewhere stays in the set after its close, under its old number).
/// Must be made, and used, on the thread whose loop it runs.
class EpollEventDispatcher final : public QAbstractEventDispatcher, public ReadinessLoop {
public:
    /// The dispatcher, or null with errno set when the epoll set or its wake-up descriptor
    /// cannot be made.
    static std::unique_ptr<EpollEventDispatcher> create();
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                       QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

    int watchReadable(int fd, std::function<void()> readable) override;
    int setReadableWatched(int fd, bool watched) override;
    void unwatchReadable(int fd) noexcept override;
    int addDeadline(std::function<void()> due) override;
    void setDeadline(int id, std::chrono::steady_clock::time_point at) override;
    void clearDeadline(int id) override;
    void removeDeadline(int id) noexcept override;

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    using Clock = std::chrono::steady_clock;

    EpollEventDispatcher(int epollFd, int wakeFd);

    /// The notifiers of one descriptor, by type (read, write, exception), its readable
    /// function, and the events the set watches it for.
    struct Watch {
        QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};
        std::function<void()> readable;
        bool readableWatched = false;
        std::uint32_t events = 0;
        /// epoll refuses the descriptor (a regular file, /dev/null): it is always ready.
        bool alwaysReady = false;
        bool unused() const { return !notifiers[0] && !notifiers[1] && !notifiers[2] && !readable; }
    };
    /// A notifier to activate in this pass, or (notifier null) the readable function of `fd`.
    struct Pending {
        QSocketNotifier* notifier;
        int fd;
        bool operator==(const Pending&) const = default;
    };
    struct Deadline {
        int id;
        std::function<void()> due;
        Clock::time_point at{};
        bool armed = false;
        bool firing = false;
    };
    struct Timer {
        int id;
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        Clock::time_point deadline;
        bool firing = false;
    };

    /// The watch of `fd`, made when there is none.
    Watch& watchOf(int fd);
    /// The watch of `fd`, or null.
    Watch* findWatch(int fd);
    /// Drops the watch of `fd` when nothing uses it.
    void dropIfUnused(int fd);
    /// Queues the notifiers and the readable function of `watch` that `events` activate.
    void markPending(int fd, const Watch& watch, std::uint32_t events);
    void activate(const Pending& pending);
    /// Brings the set's interest in `fd` in line with its notifiers, asking the set `again`
    /// when they have not changed. Gives 0 or the errno.
    int update(int fd, Watch& watch, bool again = false);
    /// Empties the wake-up descriptor; gives 1, the wake-up handled.
    int drainWakeUps();
    /// Milliseconds to the nearest deadline (rounded up), 0 when one is due, -1 with none.
    int timerWait(Clock::time_point now) const;
    /// Fires the timers and deadlines due now; gives how many fired.
    int activateTimers();
    int activateDeadlines(Clock::time_point now);
    Timer* findTimer(int timerId);
    Deadline* findDeadline(int id);

    int m_epollFd;
    int m_wakeFd;
    std::thread::id m_thread;
    /// By descriptor number.
    std::vector<Watch> m_watches;
    /// What was found ready in this pass and not yet activated.
    std::vector<Pending> m_pending;
    std::vector<Timer> m_timers;
    std::vector<Deadline> m_deadlines;
    int m_lastDeadlineId = 0;
    /// How many watches are always ready: while any is, no wait blocks.
    int m_alwaysReady = 0;
    /// A wake-up from another thread is in the descriptor and not yet read.
    std::atomic<bool> m_wakeUpWritten{false};
    /// A wake-up from the loop's own thread: the next wait does not block.
    bool m_wokenHere = false;
    std::atomic<bool> m_interrupted{false};
    /// Connections to awake() and aboutToBlock(), counted as they are made: asking the
    /// object at each pass costs a method look-up.
    int m_awakeConnections = 0;
    int m_aboutToBlockConnections = 0;
};

} // namespace korvex::record
