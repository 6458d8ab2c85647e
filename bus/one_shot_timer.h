#pragma once

#include <chrono>
#include <functional>

namespace korvex {

/// A one-shot timer of the event loop that runs the bus link (the GUI thread's), for waits
/// the link watches, such as a CTS change after DTR was raised.
class OneShotTimer {
public:
    using Handler = std::function<void()>;

    virtual ~OneShotTimer() = default;

    /// Calls `expired` once, `delay` from now, from the event loop (never from inside start).
    /// Starting again replaces a pending call: only the last start's handler can run.
    virtual void start(std::chrono::milliseconds delay, Handler expired) = 0;
    /// Cancels a pending call; does nothing when none is pending.
    virtual void stop() noexcept = 0;
};

} // namespace korvex
