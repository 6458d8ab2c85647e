#pragma once

namespace korvex {

/// What the notification dispatch runs on a receive notification.
class ReceivePath {
public:
    virtual ~ReceivePath() = default;
    /// Drains the port until nothing is waiting, or, when it works in slices, until its slice
    /// is used up and the rest is left for a later turn of the event loop. Logs its own
    /// failures; throws nothing.
    virtual void ProcessReceived() = 0;
};

} // namespace korvex
