#pragma once

namespace korvex {

/// What the notification dispatch runs on a receive notification.
class ReceivePath {
public:
    virtual ~ReceivePath() = default;
    /// Drains the port until nothing is waiting. Logs its own failures; throws nothing.
    virtual void ProcessReceived() = 0;
};

} // namespace korvex
