#pragma once

#include <cstdint>

namespace korvex {

/// Where a backend's notifications go: the port control's one queue of notifications.
///
/// A backend posts on the GUI thread at any time, also from inside one of its own calls;
/// delivery to OnComm always happens later, from the event loop. Helper threads (the modem
/// lines, the tty reader) have postFromThread() and postLoss() as their ways in.
class PortEvents {
public:
    virtual ~PortEvents() = default;
    /// GUI thread: queues `code`, a CommEvent value.
    virtual void post(std::int16_t code) = 0;
    /// Any thread: hands `code` to the GUI thread, which queues it as post() does.
    virtual void postFromThread(std::int16_t code) = 0;
    /// Any thread: the port is lost. On the GUI thread this drops what is queued for it,
    /// queues one receive notification (so that the decoder takes what came before the loss
    /// and meets the failure), and silences the port until it is closed.
    virtual void postLoss() = 0;
};

} // namespace korvex
