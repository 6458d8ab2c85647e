/*
 * Runs a Qt event loop on one epoll set, an eventfd for wake-ups, and lists of timers and one-shot
 * deadlines. A pass in processEvents() sends posted events, waits no longer than the nearest timer
 * allows, queues what is ready in m_pending, activates it, and then fires deadlines and timers.
 * Registration changes a Watch, indexed by descriptor number, and update() brings the epoll set in
 * line with it. Handlers run in the middle of a pass and may change this state, so entries are
 * looked up again after each call. Only wakeUp() and interrupt() provide for calls from another
 * thread.
 */
#include "tools/korvex-record/epoll_event_dispatcher.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace korvex::record {

namespace {

/// The most descriptors one wait reports; the others stay ready for the next pass.
constexpr int kEventsPerWait = 32;

// Indexed by QSocketNotifier::Type (Read 0, Write 1, Exception 2), as are kActivatingEvents and
// the notifiers of a Watch.
constexpr std::uint32_t kTypeEvents[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
/// What activates a notifier of each type, as poll(2) readiness does for Qt's own loop: a
/// hang-up or an error activates every type (epoll reports them whatever was asked).
constexpr std::uint32_t kActivatingEvents[3] = {
    EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLHUP | EPOLLERR, EPOLLPRI | EPOLLHUP | EPOLLERR};
/// How a descriptor epoll cannot watch (a regular file, /dev/null) is ready: always, for
/// reading and writing, as poll(2) has it.
constexpr std::uint32_t kAlwaysReadyEvents = EPOLLIN | EPOLLOUT;

} // namespace

std::unique_ptr<EpollEventDispatcher> EpollEventDispatcher::create() {
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0)
        return nullptr;
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.fd = wakeFd;
    // The descriptor is tested first, so that after a failed eventfd() no further call overwrites
    // its errno.
    if (wakeFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &interest) != 0) {
        // Kept across the close() calls, which may change errno: a caller that gets nullptr can
        // still read the reason.
        const int error = errno;
        if (wakeFd >= 0)
            ::close(wakeFd);
        ::close(epollFd);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<EpollEventDispatcher>(new EpollEventDispatcher(epollFd, wakeFd));
}

// Takes ownership of both descriptors and notes the constructing thread, which wakeUp() treats as
// the one running the loop.
EpollEventDispatcher::EpollEventDispatcher(int epollFd, int wakeFd)
    : m_epollFd(epollFd)
    , m_wakeFd(wakeFd)
    , m_thread(std::this_thread::get_id()) {}

EpollEventDispatcher::~EpollEventDispatcher() {
    ::close(m_wakeFd);
    ::close(m_epollFd);
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    // An interrupt() from before this pass is forgotten here. One that comes from a slot of
    // awake() or a posted event counts, as those run below.
    m_interrupted.store(false, std::memory_order_relaxed);
    if (m_awakeConnections > 0)
        emit awake();
    // Cleared before the posted events are sent: if one of their handlers calls for a wake-up,
    // wakeUp() sets it again and canWait becomes false, so the new work is not slept on.
    m_wokenHere = false;
    QCoreApplication::sendPostedEvents();

    const bool includeTimers = !(flags & QEventLoop::X11ExcludeTimers);
    const bool includeNotifiers = !(flags & QEventLoop::ExcludeSocketNotifiers);
    const bool canWait = (flags & QEventLoop::WaitForMoreEvents) && !m_wokenHere &&
                         !m_interrupted.load(std::memory_order_relaxed);
    // 0 only looks at what is ready, and -1 waits without limit. The latter is used when timers
    // are left out or none is running.
    int timeoutMs = 0;
    if (canWait) {
        timeoutMs = includeTimers ? timerWait(Clock::now()) : -1;
        // Always-ready descriptors are not in the epoll set, so a wait would sleep although they
        // are due.
        if (includeNotifiers && m_alwaysReady > 0)
            timeoutMs = 0;
        if (m_aboutToBlockConnections > 0)
            emit aboutToBlock();
        // Something posted from a slot of aboutToBlock() must not wait either.
        if (m_wokenHere)
            timeoutMs = 0;
    }
    // Catches an interrupt from a slot of aboutToBlock(). One that comes later from another thread
    // writes to the eventfd and so ends the wait.
    if (m_interrupted.load(std::memory_order_relaxed))
        return false;

    int handled = 0;
    if (!includeNotifiers) {
        // The set would report the descriptors left out, ready or not: wait for a wake-up
        // alone.
        pollfd wake{m_wakeFd, POLLIN, 0};
        if (::poll(&wake, 1, timeoutMs) > 0)
            handled += drainWakeUps();
    } else {
        epoll_event ready[kEventsPerWait];
        int count = epoll_wait(m_epollFd, ready, kEventsPerWait, timeoutMs);
        if (count < 0) {
            if (errno != EINTR)
                qWarning("korvex-record: the event loop's wait failed: %s (%d)", strerror(errno),
                         errno);
            // A failed or interrupted wait counts as nothing ready, and the pass goes on to the
            // always-ready descriptors and the timers.
            count = 0;
        }
        // markPending() only queues and calls no handler, so m_watches cannot be resized during
        // this walk or the one after it.
        if (m_alwaysReady > 0)
            for (std::size_t fd = 0; fd < m_watches.size(); ++fd)
                if (m_watches[fd].alwaysReady)
                    markPending(static_cast<int>(fd), m_watches[fd], kAlwaysReadyEvents);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == m_wakeFd) {
                handled += drainWakeUps();
                continue;
            }
            if (const Watch* watch = findWatch(fd))
                markPending(fd, *watch, ready[i].events);
        }
    }
    // A handler may disable or delete any notifier or watch: that takes it out of the
    // pending ones.
    while (!m_pending.empty()) {
        // Copied and taken out before the call, because the handler may change m_pending: it can
        // unregister notifiers, or run a nested pass that serves the remaining entries itself.
        const Pending pending = m_pending.front();
        m_pending.erase(m_pending.begin());
        activate(pending);
        ++handled;
    }
    // X11ExcludeTimers holds back the deadlines too, since activateTimers() fires both.
    if (includeTimers)
        handled += activateTimers();
    // Posted events and zero timers are not counted, so a pass that ran nothing else returns
    // false.
    return handled > 0;
}

// Keeps count of the connections so that processEvents() can skip emitting a signal no one listens
// to.
void EpollEventDispatcher::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&QAbstractEventDispatcher::awake))
        ++m_awakeConnections;
    else if (signal == QMetaMethod::fromSignal(&QAbstractEventDispatcher::aboutToBlock))
        ++m_aboutToBlockConnections;
}

void EpollEventDispatcher::disconnectNotify(const QMetaMethod& signal) {
    // An invalid method: everything of this object was disconnected at once.
    if (!signal.isValid()) {
        m_awakeConnections =
            isSignalConnected(QMetaMethod::fromSignal(&QAbstractEventDispatcher::awake));
        m_aboutToBlockConnections =
            isSignalConnected(QMetaMethod::fromSignal(&QAbstractEventDispatcher::aboutToBlock));
    } else if (signal == QMetaMethod::fromSignal(&QAbstractEventDispatcher::awake)) {
        --m_awakeConnections;
    } else if (signal == QMetaMethod::fromSignal(&QAbstractEventDispatcher::aboutToBlock)) {
        --m_aboutToBlockConnections;
    }
}

int EpollEventDispatcher::drainWakeUps() {
    std::uint64_t value = 0;
    // One read takes an eventfd's whole count and sets it back to zero, however many wake-ups went
    // in. The descriptor does not block, so the read returns even if there was none.
    while (::read(m_wakeFd, &value, sizeof value) < 0 && errno == EINTR) {
    }
    // Cleared after the read: a wake-up written in between stays in the descriptor.
    m_wakeUpWritten.exchange(false, std::memory_order_acq_rel);
    return 1;
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const int fd = static_cast<int>(notifier->socket());
    const int type = static_cast<int>(notifier->type());
    if (fd < 0 || type < 0 || type > 2)
        return;
    Watch& watch = watchOf(fd);
    // There is one slot per type and descriptor: a second notifier takes the place of the first,
    // which then gets no more activations.
    if (watch.notifiers[type] && watch.notifiers[type] != notifier)
        qWarning("korvex-record: several socket notifiers of one type on descriptor %d", fd);
    watch.notifiers[type] = notifier;
    // Asked of the set again even when the events are the same: the descriptor may be a new
    // one under an old number.
    if (const int error = update(fd, watch, true))
        qWarning("korvex-record: cannot watch descriptor %d: %s (%d)", fd, strerror(error), error);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    // Comes first, before any early return: the notifier may be about to be deleted, and
    // processEvents() would otherwise send an event to an object that is gone.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [notifier](const Pending& p) { return p.notifier == notifier; }),
                    m_pending.end());
    const int fd = static_cast<int>(notifier->socket());
    Watch* watch = findWatch(fd);
    if (!watch)
        return;
    for (QSocketNotifier*& registered : watch->notifiers)
        if (registered == notifier)
            registered = nullptr;
    // The descriptor may be closed already, which took it out of the set.
    update(fd, *watch);
    // Only after update(), which needs the old events of the watch to know that there is something
    // to take out of the set.
    dropIfUnused(fd);
}

// Returns 0 or an errno value. A function set earlier for the same descriptor is replaced, and
// after a failure no function is left behind.
int EpollEventDispatcher::watchReadable(int fd, std::function<void()> readable) {
    if (fd < 0)
        return EBADF;
    Watch& watch = watchOf(fd);
    watch.readable = std::move(readable);
    watch.readableWatched = true;
    const int error = update(fd, watch, true);
    if (error != 0) {
        watch.readable = nullptr;
        watch.readableWatched = false;
        dropIfUnused(fd);
    }
    return error;
}

// The function is kept while the watch is off, so it can be switched on again without being passed
// anew. Without a function there is nothing to switch, which counts as success.
int EpollEventDispatcher::setReadableWatched(int fd, bool watched) {
    Watch* watch = findWatch(fd);
    if (!watch || !watch->readable)
        return 0;
    // A call already due in this pass is dropped when it comes (activate()).
    watch->readableWatched = watched;
    return update(fd, *watch);
}

void EpollEventDispatcher::unwatchReadable(int fd) noexcept {
    // Taken out of the set before the function is cleared. Notifiers on the same descriptor keep
    // their events, as update() still asks for those.
    setReadableWatched(fd, false);
    if (Watch* watch = findWatch(fd)) {
        watch->readable = nullptr;
        dropIfUnused(fd);
    }
}

// Growing the vector moves its entries, so a reference or pointer from an earlier call does not
// outlast a call for a higher number. The first watch on descriptor 9 makes ten entries.
EpollEventDispatcher::Watch& EpollEventDispatcher::watchOf(int fd) {
    if (static_cast<std::size_t>(fd) >= m_watches.size())
        m_watches.resize(static_cast<std::size_t>(fd) + 1);
    return m_watches[static_cast<std::size_t>(fd)];
}

// A result other than nullptr means only that the number is within the vector: the entry may have
// nothing registered.
EpollEventDispatcher::Watch* EpollEventDispatcher::findWatch(int fd) {
    if (fd < 0 || static_cast<std::size_t>(fd) >= m_watches.size())
        return nullptr;
    return &m_watches[static_cast<std::size_t>(fd)];
}

// Resets the entry in place without shrinking the vector, so the numbers of the other watches stay
// valid.
void EpollEventDispatcher::dropIfUnused(int fd) {
    Watch* watch = findWatch(fd);
    if (watch && watch->unused())
        *watch = Watch{};
}

void EpollEventDispatcher::activate(const Pending& pending) {
    // An entry without a notifier stands for a watchReadable() function. For the others,
    // QSocketNotifier itself turns the SockAct event into its activated() signal.
    if (pending.notifier) {
        QEvent activation(QEvent::SockAct);
        QCoreApplication::sendEvent(pending.notifier, &activation);
        return;
    }
    const Watch* watch = findWatch(pending.fd);
    // Looked up at the time of the call, as a handler that ran earlier in the pass may have
    // switched the watch off.
    if (!watch || !watch->readableWatched)
        return;
    // Called from a copy: the function may end its own watch.
    const std::function<void()> readable = watch->readable;
    readable();
}

void EpollEventDispatcher::markPending(int fd, const Watch& watch, std::uint32_t events) {
    const auto queue = [this](Pending pending) {
        // An entry may still be queued when a handler runs a nested pass that finds the same
        // descriptor ready. The search keeps it from being activated twice for one readiness.
        if (std::find(m_pending.begin(), m_pending.end(), pending) == m_pending.end())
            m_pending.push_back(pending);
    };
    if (watch.readableWatched && (events & kActivatingEvents[0]))
        queue(Pending{nullptr, fd});
    // With a read and a write notifier on one descriptor, a lone EPOLLHUP queues both, since each
    // activating mask holds it.
    for (int type = 0; type < 3; ++type)
        if (watch.notifiers[type] && (events & kActivatingEvents[type]))
            queue(Pending{watch.notifiers[type], fd});
}

// Brings the epoll set in line with the watch and returns 0 or an errno value. A read notifier
// alone adds the descriptor with EPOLLIN, a write notifier beside it changes that to EPOLLIN |
// EPOLLOUT, and once both are gone the descriptor is deleted. `again` makes the call to the set
// even if the events look unchanged.
int EpollEventDispatcher::update(int fd, Watch& watch, bool again) {
    std::uint32_t events = watch.readableWatched ? kTypeEvents[0] : 0;
    for (int type = 0; type < 3; ++type)
        if (watch.notifiers[type])
            events |= kTypeEvents[type];
    if (events == watch.events && !again)
        return 0;
    // No epoll call for these, as the set does not hold them. Leaving this state must lower
    // m_alwaysReady, because a count above zero keeps processEvents() from waiting.
    if (watch.alwaysReady) {
        watch.events = events;
        if (events == 0) {
            watch.alwaysReady = false;
            --m_alwaysReady;
        }
        return 0;
    }
    if (events == 0) {
        watch.events = 0;
        // A closed descriptor left the set at its close.
        const bool gone = epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr) == 0 || errno == EBADF ||
                          errno == ENOENT;
        return gone ? 0 : errno;
    }
    epoll_event interest{};
    interest.events = events;
    interest.data.fd = fd;
    // Events of 0 from before mean the set should not hold the descriptor yet, so it is added,
    // otherwise changed.
    int result =
        epoll_ctl(m_epollFd, watch.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &interest);
    // A descriptor closed and opened again under the same number left the set at its close;
    // one the set holds already is changed.
    if (result != 0 && errno == ENOENT)
        result = epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &interest);
    else if (result != 0 && errno == EEXIST)
        result = epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &interest);
    if (result == 0) {
        watch.events = events;
        return 0;
    }
    // EPERM is epoll's answer for a file it cannot watch. The flag sends later calls into the
    // branch above, so m_alwaysReady rises once per descriptor.
    if (errno == EPERM) {
        watch.events = events;
        watch.alwaysReady = true;
        ++m_alwaysReady;
        return 0;
    }
    // The watch keeps its former events here, so a later call with the same wish is not mistaken
    // for one already met.
    return errno;
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                         QObject* object) {
    // The first firing is a whole interval from now. With an interval of 0 the timer is due at
    // once.
    m_timers.push_back(Timer{timerId, interval, timerType, object,
                             Clock::now() + std::chrono::milliseconds(interval)});
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
    const auto timer = std::find_if(m_timers.begin(), m_timers.end(),
                                    [timerId](const Timer& t) { return t.id == timerId; });
    if (timer == m_timers.end())
        return false;
    m_timers.erase(timer);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
    const auto before = m_timers.size();
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                  [object](const Timer& t) { return t.object == object; }),
                   m_timers.end());
    return m_timers.size() != before;
}

QList<QAbstractEventDispatcher::TimerInfo>
EpollEventDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> timers;
    for (const Timer& timer : m_timers)
        if (timer.object == object)
            timers.append(TimerInfo(timer.id, static_cast<int>(timer.interval), timer.type));
    return timers;
}

int EpollEventDispatcher::remainingTime(int timerId) {
    const Timer* timer = findTimer(timerId);
    if (!timer)
        return -1;
    // Rounded up, so 0.2 ms left reads as 1 and not as due. An overdue timer gives 0, which keeps
    // -1 free for an unknown id.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer->deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void EpollEventDispatcher::wakeUp() {
    // On its own thread the loop is running code, not sleeping, so a plain flag read before the
    // wait is enough and the write is saved.
    if (std::this_thread::get_id() == m_thread) {
        m_wokenHere = true;
        return;
    }
    // Only the first wake-up since the last drain writes: while the flag is set, a byte count is
    // already waiting in the eventfd.
    if (m_wakeUpWritten.exchange(true, std::memory_order_acq_rel))
        return;
    const std::uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void EpollEventDispatcher::interrupt() {
    // The flag alone would not end a wait in progress. wakeUp() does that.
    m_interrupted.store(true, std::memory_order_relaxed);
    wakeUp();
}

int EpollEventDispatcher::timerWait(Clock::time_point now) const {
    // A timer or deadline inside its own handler does not fire, so it does not end a wait
    // either.
    std::optional<Clock::time_point> nearest;
    const auto consider = [&nearest](Clock::time_point at) {
        if (!nearest || at < *nearest)
            nearest = at;
    };
    for (const Timer& timer : m_timers)
        if (!timer.firing)
            consider(timer.deadline);
    for (const Deadline& deadline : m_deadlines)
        if (deadline.armed && !deadline.firing)
            consider(deadline.at);
    if (!nearest)
        return -1;
    if (*nearest <= now)
        return 0;
    // Rounded up: 2.3 ms left waits 3. Rounded down, the wait would end before the deadline and
    // the loop would spin through passes of 0 ms until it came.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*nearest - now).count());
}

int EpollEventDispatcher::activateTimers() {
    if (m_timers.empty() && m_deadlines.empty())
        return 0;
    // One reading of the clock for the whole pass. A timer that falls due while handlers run is
    // left to the next pass, so slow handlers cannot keep this one going.
    const Clock::time_point now = Clock::now();
    int fired = activateDeadlines(now);
    // The timers due at the start of the pass, earliest first; a handler may register,
    // unregister or restart any of them, so each is looked up again before it fires.
    std::vector<std::pair<Clock::time_point, int>> due;
    for (const Timer& timer : m_timers)
        if (timer.deadline <= now && !timer.firing)
            due.emplace_back(timer.deadline, timer.id);
    // Pairs sort by deadline first, and equal deadlines by id.
    std::sort(due.begin(), due.end());
    for (const auto& [deadline, id] : due) {
        Timer* timer = findTimer(id);
        // A changed deadline means the timer was restarted under its id, or already fired in a
        // nested pass, so the entry in `due` is out of date.
        if (!timer || timer->firing || timer->deadline != deadline)
            continue;
        const auto interval = std::chrono::milliseconds(timer->interval);
        // Counted from the old deadline, so lateness does not add up: with an interval of 100 and
        // a deadline of 1000, a pass at 1030 sets 1100. A pass at 1250 finds 1100 past too and
        // sets 1350, and the missed firings are not made up.
        timer->deadline += interval;
        if (timer->deadline <= now && interval.count() > 0)
            timer->deadline = now + interval;
        // Keeps an event loop started inside the handler from firing the same timer again, and
        // timerWait() from counting it.
        timer->firing = true;
        QObject* object = timer->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        // Zero timers run at every pass: they are not what a pass waited for.
        if (interval.count() > 0)
            ++fired;
        // Looked up again, as the handler may have erased the timer or moved the vector, leaving
        // the old pointer invalid.
        if (Timer* after = findTimer(id))
            after->firing = false;
    }
    return fired;
}

int EpollEventDispatcher::activateDeadlines(Clock::time_point now) {
    int fired = 0;
    // By index, looked up again after each call: a call may add, set or remove any.
    for (std::size_t i = 0; i < m_deadlines.size(); ++i) {
        Deadline& deadline = m_deadlines[i];
        if (!deadline.armed || deadline.firing || deadline.at > now)
            continue;
        const int id = deadline.id;
        // Disarmed before the call, not after: due() may set its own deadline again, and clearing
        // the flag later would lose that.
        deadline.armed = false;
        deadline.firing = true;
        // A copy, because due() may remove its own deadline or add others, which would destroy or
        // move the stored function while it runs.
        const std::function<void()> due = deadline.due;
        due();
        ++fired;
        if (Deadline* after = findDeadline(id))
            after->firing = false;
    }
    return fired;
}

int EpollEventDispatcher::addDeadline(std::function<void()> due) {
    // Ids come from a counter, so one that was removed is not given out again and a leftover id
    // finds nothing.
    m_deadlines.push_back(Deadline{++m_lastDeadlineId, std::move(due)});
    return m_lastDeadlineId;
}

// Setting an armed deadline again moves it. A time already past makes timerWait() return 0, and an
// unknown id is ignored.
void EpollEventDispatcher::setDeadline(int id, Clock::time_point at) {
    if (Deadline* deadline = findDeadline(id)) {
        deadline->at = at;
        deadline->armed = true;
    }
}

// The entry and its function stay, so setDeadline() can arm it again. removeDeadline() is what
// ends it.
void EpollEventDispatcher::clearDeadline(int id) {
    if (Deadline* deadline = findDeadline(id))
        deadline->armed = false;
}

// May be called from the deadline's own function: activateDeadlines() runs a copy and looks the id
// up again afterwards.
void EpollEventDispatcher::removeDeadline(int id) noexcept {
    m_deadlines.erase(std::remove_if(m_deadlines.begin(), m_deadlines.end(),
                                     [id](const Deadline& d) { return d.id == id; }),
                      m_deadlines.end());
}

// The pointer holds only until a deadline is added or removed, so it must not be kept across a
// call to a handler.
EpollEventDispatcher::Deadline* EpollEventDispatcher::findDeadline(int id) {
    const auto deadline = std::find_if(m_deadlines.begin(), m_deadlines.end(),
                                       [id](const Deadline& d) { return d.id == id; });
    return deadline == m_deadlines.end() ? nullptr : &*deadline;
}

// Searches by id each time because positions shift when a timer is erased. The pointer is invalid
// once the list changes.
EpollEventDispatcher::Timer* EpollEventDispatcher::findTimer(int timerId) {
    const auto timer = std::find_if(m_timers.begin(), m_timers.end(),
                                    [timerId](const Timer& t) { return t.id == timerId; });
    return timer == m_timers.end() ? nullptr : &*timer;
}

} // namespace korvex::record
