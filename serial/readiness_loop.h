#pragma once

#include <chrono>
#include <functional>

namespace korvex {

/// An event loop that calls functions of its own thread's code directly: when a descriptor is
/// readable (or hung up, or in error), and at a deadline, without a socket notifier's or a
/// timer's event and signal in between, nor Qt's timer bookkeeping at each new deadline: for a
/// descriptor read at each character, whose report gap moves at each read, where those
/// hand-overs are most of the cost of a wake-up. A backend asks current() and falls back to
/// a QSocketNotifier and a QTimer when the thread's loop is not one. The calls are made outside
/// any event's delivery: an object given to deleteLater() inside one goes only when the loop
/// ends, so such a call posts what needs an event. Event-loop thread only.
class ReadinessLoop {
public:
    /// The calling thread's event loop when it is one, else null.
    static ReadinessLoop* current();

    /// Calls `readable` from the loop while `fd` holds something to read or is hung up (until
    /// paused or unwatched). Gives 0, or the errno of the failure.
    virtual int watchReadable(int fd, std::function<void()> readable) = 0;
    /// Stops and starts the calls for a watched descriptor; a call already due in this pass is
    /// not made after a pause. Gives 0, or the errno of the failure.
    virtual int setReadableWatched(int fd, bool watched) = 0;
    /// Ends the watch; before the descriptor is closed.
    virtual void unwatchReadable(int fd) noexcept = 0;

    /// A deadline, not yet set: `due` is called from the loop once at or after the time set
    /// (to the millisecond), unless set again or cleared before; never inside its own call.
    /// Gives its id.
    virtual int addDeadline(std::function<void()> due) = 0;
    virtual void setDeadline(int id, std::chrono::steady_clock::time_point at) = 0;
    virtual void clearDeadline(int id) = 0;
    virtual void removeDeadline(int id) noexcept = 0;

protected:
    ~ReadinessLoop() = default;
};

} // namespace korvex
