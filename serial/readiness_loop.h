#pragma once

#include <functional>

namespace korvex {

/// An event loop that calls a function of its own thread's code when a descriptor is
/// readable (or hung up, or in error), without a socket notifier's event and signal in
/// between: for a descriptor read at each character, where that hand-over is most of the
/// cost of a wake-up. A backend asks current() and falls back to a QSocketNotifier when the
/// thread's loop is not one. Event-loop thread only.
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

protected:
    ~ReadinessLoop() = default;
};

} // namespace korvex
